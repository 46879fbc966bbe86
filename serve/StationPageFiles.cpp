// The station's page, its script and its style, as the program serves them.
// The page holds no data and no script of its own: the script, a file of
// the program's, fetches the status and writes every text from it with
// textContent, so that nothing a device, a file or the record gives ever
// reaches the page as markup.

#include "serve/StationPages.h"

// An empty frame that the script fills: the script finds its places by id (title, connection,
// connection-text, tiles, no-units, the session's counts, started, yield, last), so an id changed
// here must be changed in StationScript too. Until the first status arrives the page shows what
// stands here: the counts at 0, dashes for yield and start, and the body class "connecting", which
// the script replaces with "live" or "gone".
QByteArray StationPage()
{
    // The icon's span must follow the opening tag of the connection paragraph with no space or
    // line break between them. The script sets the mark through firstChild, and white space there
    // would become a text node and take the mark in the span's place, leaving the old icon beside
    // it. With defer the script runs once the page is parsed, so the elements it looks up exist.
    // The no-units line starts hidden, so that it doesn't show before a status has said that there
    // are no tiles.
    return QByteArrayLiteral(R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>RURe4 station</title>
<link rel="stylesheet" href="/station.css">
<script src="/station.js" defer></script>
</head>
<body class="connecting">
<header>
  <h1 id="title">RURe4 station</h1>
  <p id="connection" role="status"><span class="icon" aria-hidden="true">&#x25CC;</span> <span id="connection-text">Connecting to the station&#x2026;</span></p>
</header>
<main>
  <section id="tiles" aria-label="Sockets" aria-live="polite"></section>
  <p id="no-units" hidden>Waiting for the first unit.</p>
</main>
<footer>
  <section id="session" aria-label="Session">
    <span class="count">Done <strong id="done">0</strong></span>
    <span class="count pass-count"><span aria-hidden="true">&#x2714;</span> Passed <strong id="passed">0</strong></span>
    <span class="count fail-count"><span aria-hidden="true">&#x2716;</span> Failed <strong id="failed">0</strong></span>
    <span class="count">Yield <strong id="yield">&#x2013;</strong></span>
    <span class="count">Since <strong id="started">&#x2013;</strong></span>
  </section>
  <section aria-label="Last units">
    <h2>Last units</h2>
    <ol id="last"></ol>
  </section>
</footer>
</body>
</html>
)html");
}

// The script holds one EventSource on /events. Each "status" event carries the whole state as
// JSON, and render builds the tiles and the last units anew from it, so no event depends on an
// earlier one and one that was missed does no harm after the next. An error only marks the page as
// gone; the tiles keep their last content until a new status arrives, which also sets the page
// back to live.
QByteArray StationScript()
{
    // Missing fields have fallbacks: a state not in WORDS is drawn as idle, a unit without a
    // serial shows its port, and a time that can't be read becomes empty text. The bar is drawn
    // only for a total above 0; 12 of 71 gives max 71 and value 12. Yield is tested by type, so
    // that 0 shows as "0.0 %" and 0.975 as "97.5 %", while a missing one shows a dash. The retry
    // variable allows one 2 s timer at a time, and connect clears it so that a later refusal can
    // set another.
    return QByteArrayLiteral(R"js('use strict';
// Every text from the station is set with textContent: a serial number or a
// reason is shown as the characters it holds, never read as markup.
(function () {
  const WORDS = { idle: 'IDLE', working: 'WORKING', pass: 'PASS', fail: 'FAIL' };
  const ICONS = { idle: '\u25CB', working: '\u27F3', pass: '\u2714', fail: '\u2716' };
  let source = null;
  let retry = null;

  function element(tag, className, text) {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined && text !== null) made.textContent = String(text);
    return made;
  }

  function timeOf(text) {
    if (!text) return '';
    const time = new Date(text);
    return isNaN(time) ? '' : time.toLocaleTimeString();
  }

  function verdict(state) {
    const line = element('div', 'verdict');
    line.append(element('span', 'icon', ICONS[state] || '?'));
    line.lastChild.setAttribute('aria-hidden', 'true');
    line.append(element('span', 'word', WORDS[state] || String(state)));
    return line;
  }

  function tile(data) {
    const state = WORDS[data.state] ? data.state : 'idle';
    const box = element('article', 'tile ' + state);
    box.setAttribute('data-state', state);
    box.append(element('h2', 'socket', data.socket));
    box.append(verdict(state));
    if (state !== 'idle') box.append(element('p', 'serial', data.serial || data.port));
    if (state === 'working') {
      box.append(element('p', 'activity', data.activity || 'starting'));
      if (data.total > 0) {
        const bar = element('progress', 'bar');
        bar.max = data.total;
        bar.value = data.done;
        box.append(bar);
      }
    } else if (state === 'fail') {
      box.append(element('p', 'reason', data.result));
    } else if (state === 'pass') {
      box.append(element('p', 'detail', (data.seconds || 0).toFixed(1) + ' s'));
    } else {
      box.append(element('p', 'detail', 'Plug in a unit'));
    }
    return box;
  }

  function render(status) {
    const title = ['RURe4 station', status.station, status.command].filter(Boolean).join(' \u2013 ');
    document.getElementById('title').textContent = title;
    document.title = title;
    const tiles = document.getElementById('tiles');
    tiles.replaceChildren(...(status.tiles || []).map(tile));
    document.getElementById('no-units').hidden = (status.tiles || []).length > 0;
    const session = status.session || {};
    document.getElementById('done').textContent = String(session.done || 0);
    document.getElementById('passed').textContent = String(session.passed || 0);
    document.getElementById('failed').textContent = String(session.failed || 0);
    document.getElementById('yield').textContent =
      typeof session.yield === 'number' ? (session.yield * 100).toFixed(1) + ' %' : '\u2013';
    document.getElementById('started').textContent = timeOf(session.started) || '\u2013';
    const last = document.getElementById('last');
    last.replaceChildren(...(status.last_units || []).map(function (unit) {
      const item = element('li', unit.verdict === 'PASS' ? 'pass' : 'fail');
      item.append(element('span', 'icon', unit.verdict === 'PASS' ? ICONS.pass : ICONS.fail));
      item.append(element('span', 'word', unit.verdict));
      item.append(element('span', 'serial', unit.serial));
      item.append(element('span', 'socket', unit.socket));
      item.append(element('span', 'time', timeOf(unit.ended)));
      item.append(element('span', 'result', unit.result));
      return item;
    }));
  }

  function connected(live) {
    document.body.className = live ? 'live' : 'gone';
    document.getElementById('connection').firstChild.textContent = live ? '\u25CF' : '\u2716';
    document.getElementById('connection-text').textContent = live
      ? 'Live'
      : 'Station gone \u2013 this screen comes back by itself when the station runs again';
  }

  function connect() {
    retry = null;
    source = new EventSource('/events');
    source.addEventListener('status', function (event) {
      connected(true);
      render(JSON.parse(event.data));
    });
    source.onerror = function () {
      connected(false);
      // The browser tries again by itself, unless the stream was refused.
      if (source.readyState === EventSource.CLOSED && !retry) {
        source.close();
        retry = setTimeout(connect, 2000);
      }
    };
  }

  connect();
})();
)js");
}

// The rules hang on class names that StationScript sets: idle, working, pass and fail on a tile,
// pass and fail on a line of the last units, live and gone on the body. A state renamed there
// loses its look here without any error. The states differ in border as well as in colour: dashed
// for idle, double with an outline for fail.
QByteArray StationStyle()
{
    // Sizes are mostly in rem, so the rule for narrow screens scales nearly everything by changing
    // the root size alone: a tile's least width of 26rem is 416 px at 16 px and 338 px at 13 px.
    // The 6rem verdict of a passed or failed tile wins over the general 3.2rem because its
    // selector has one class more, not because it comes later. When the station is gone, the tiles
    // turn grey and faint, so that an old PASS isn't taken for a present one.
    return QByteArrayLiteral(R"css(* { box-sizing: border-box; }
html { font-size: 16px; }
body {
  margin: 0; min-height: 100vh; display: flex; flex-direction: column;
  font-family: "Liberation Sans", "DejaVu Sans", Arial, sans-serif;
  background: #f2f2f2; color: #111;
}
header {
  display: flex; justify-content: space-between; align-items: center; gap: 1rem;
  padding: 0.6rem 1.5rem; background: #222; color: #fff;
}
h1 { margin: 0; font-size: 2rem; }
#connection { margin: 0; font-size: 1.6rem; font-weight: bold; }
body.live #connection { color: #9fe79f; }
body.gone #connection {
  color: #fff; background: #b3121f; padding: 0.3rem 0.8rem; border-radius: 0.3rem;
}
main { flex: 1; padding: 1.2rem 1.5rem; }
#tiles {
  display: grid; gap: 1.2rem;
  grid-template-columns: repeat(auto-fit, minmax(26rem, 1fr));
}
#no-units { font-size: 2.4rem; color: #555; text-align: center; margin-top: 4rem; }
.tile {
  min-height: 16rem; padding: 1rem 1.2rem; border-radius: 0.8rem;
  border: 0.4rem solid #888; background: #fff; overflow-wrap: anywhere;
}
.tile h2 { margin: 0 0 0.4rem; font-size: 1.5rem; font-weight: normal; }
.tile .verdict { display: flex; align-items: center; gap: 0.8rem; font-weight: bold; }
.tile .verdict .icon { font-size: 3.2rem; line-height: 1; }
.tile .verdict .word { font-size: 3.2rem; letter-spacing: 0.05em; white-space: nowrap; }
.tile p { margin: 0.4rem 0 0; }
.tile .serial { font-size: 2rem; font-family: "Liberation Mono", "DejaVu Sans Mono", monospace; }
.tile .activity, .tile .detail { font-size: 1.6rem; }
.tile .reason { font-size: 1.7rem; font-weight: bold; }
.tile .bar { width: 100%; height: 1.4rem; margin-top: 0.6rem; }
.tile.idle { border-style: dashed; color: #555; background: #e9e9e9; }
.tile.working { border-color: #1f5fbf; }
.tile.working .icon { color: #1f5fbf; }
.tile.pass { background: #17692a; border-color: #0b3d17; color: #fff; }
.tile.pass .verdict .word, .tile.fail .verdict .word { font-size: 6rem; }
.tile.pass .verdict .icon, .tile.fail .verdict .icon { font-size: 6rem; }
.tile.fail {
  background: #a3101c; border: 0.7rem double #fff; outline: 0.4rem solid #5c0910; color: #fff;
}
body.gone .tile { opacity: 0.35; filter: grayscale(1); }
footer { padding: 0.6rem 1.5rem 1rem; background: #fff; border-top: 0.2rem solid #ccc; }
#session { display: flex; flex-wrap: wrap; gap: 2rem; font-size: 1.6rem; }
#session strong { font-size: 2rem; }
.pass-count strong, #last .pass .word { color: #17692a; }
.fail-count strong, #last .fail .word { color: #a3101c; }
footer h2 { margin: 0.6rem 0 0.2rem; font-size: 1.2rem; color: #444; }
#last { list-style: none; margin: 0; padding: 0; font-size: 1.2rem; columns: 2; }
#last li { display: flex; gap: 0.8rem; padding: 0.1rem 0; break-inside: avoid; white-space: nowrap; }
#last .word { font-weight: bold; min-width: 3em; }
#last .serial { font-family: "Liberation Mono", "DejaVu Sans Mono", monospace; }
#last .result { color: #444; overflow: hidden; text-overflow: ellipsis; min-width: 0; }
@media (max-width: 1400px) {
  html { font-size: 13px; }
  #last { columns: 1; }
}
)css");
}
