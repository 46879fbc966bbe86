#pragma once

// What the station's server answers, as plain functions: which of its fixed
// set a request names, the page and its files, the status as JSON, as an
// event of the stream and as Prometheus metrics.

#include "serve/StationBoard.h"

#include <QByteArray>
#include <QList>
#include <QPair>

enum class Served { Page, Script, Style, Status, Events, Metrics, NotFound, NotAllowed };

// What a request for path with method answers: one of the fixed set, for
// GET and HEAD only; a method other than these is NotAllowed, a path other
// than these (a query string ignored) NotFound.
Served ServedFor(const QByteArray &method, const QByteArray &path);

// The HTTP status of an answer: 200, 404, 405.
int StatusCodeOf(Served served);
// Its Content-Type.
QByteArray ContentTypeOf(Served served);

// The headers every answer carries: the Content-Security-Policy that lets
// the page run only the program's own script and style, nosniff, no
// caching, no referrer, no framing.
QList<QPair<QByteArray, QByteArray>> SecurityHeaders();

// The page, its script and its style, as the program carries them.
QByteArray StationPage();
QByteArray StationScript();
QByteArray StationStyle();

// The board as the JSON document /status.json serves.
QByteArray StatusJson(const StationSnapshot &snapshot);
// The board as one event of the stream: "event: status", its JSON as data.
QByteArray StatusEvent(const StationSnapshot &snapshot);
// The board as Prometheus metrics in the text exposition format.
QByteArray MetricsText(const StationSnapshot &snapshot);

// A label value as the exposition format quotes it: backslash, double
// quote and line feed escaped.
QByteArray MetricLabelValue(const QString &value);

// "idle", "working", "pass", "fail".
QString TileStateName(TileState state);
