/*
 * Builds a SettingFacts record from one control's entry and renders it as a tooltip, a plain
 * description or a help section. DescribeSetting takes one of three routes, for a list, a
 * hexadecimal edit or a decimal edit, and draws the factory value from defaultImage on each.
 * FactLines fixes the order of lines that the tooltip and the description share, while the help
 * section reads the record directly. The record holds plain text, so the functions that make HTML
 * have to escape it.
 */
#include "model/SettingFacts.h"

#include "model/ValueEntry.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace
{

// A count of zero or more picks the plural form and fills in %n; the default of -1 leaves %n
// alone.
QString Tr(const char *text, int n = -1)
{
    return QCoreApplication::translate("SettingFacts", text, nullptr, n);
}

// The character a code stands for: its ASCII control name, or the printable
// character itself in quotes.
QString CharacterName(int code)
{
    // The code itself is the index, so the 32 names have to stay in ASCII order: 13 gives CR.
    static const char *const CONTROL_NAMES[] = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
        "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
        "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    if (code < 32)
        return QString::fromLatin1(CONTROL_NAMES[code]);
    if (code == 32)
        return Tr("space");
    if (code == 127)
        return QStringLiteral("DEL");
    if (code < 127)
        return QLatin1Char('\'') + QChar(code) + QLatin1Char('\'');
    return Tr("code beyond ASCII");
}

} // namespace

QString SettingCaption(const QString &labelText)
{
    // Tied to the end of the text, so brackets elsewhere in a label stay. Both "(mem 004)" and
    // "(mem 042-043)" match, together with the blanks before them.
    static const QRegularExpression memoryEnding(QStringLiteral("\\s*\\(mem [0-9-]+\\)\\s*$"));
    QString text = labelText;
    text.remove(memoryEnding);
    QString shown;
    for (int index = 0; index < text.size(); ++index) {
        // "&&" shows one "&"; a single "&" marks the accelerator and is not shown.
        if (text.at(index) == QLatin1Char('&')) {
            // Stepping over the second "&" makes each pair count once: "&&&&" shows two, where
            // without the step it would show three.
            if (index + 1 < text.size() && text.at(index + 1) == QLatin1Char('&')) {
                shown += QLatin1Char('&');
                ++index;
            }
            continue;
        }
        shown += text.at(index);
    }
    // Line breaks and runs of blanks in the label become single spaces, so the caption is one
    // line.
    return shown.simplified();
}

QString SettingAnchor(const QString &controlName)
{
    return QStringLiteral("setting-") + MemoryKey(controlName);
}

// The accepted values, notation and factory value depend on the kind of control. The list and
// hexadecimal routes return early, so whatever follows them applies to decimal edits alone.
SettingFacts DescribeSetting(const MemoryControl &control, const QString &labelText,
                             const QStringList &items)
{
    const MemoryControlName &name = control.parsed;
    SettingFacts facts;
    facts.controlName = control.name;
    facts.caption = SettingCaption(labelText);
    facts.anchor = SettingAnchor(control.name);
    if (name.first == name.last) {
        facts.memories = Tr("Memory %1").arg(MemoryNumber(name.first));
    } else {
        // %1 stands twice in the text, and both places take the first memory's number.
        facts.memories = Tr("Memories %1-%2 (%1 most significant)")
                             .arg(MemoryNumber(name.first), MemoryNumber(name.last));
    }

    if (!name.isEdit) {
        // The stored value comes from ListItemValue and not from the row, because a tone list
        // stores a tone's code. The item's text is filled in last, so a "%1" within it would not
        // be taken for a place to fill.
        for (int item = 0; item < items.size(); ++item)
            facts.items << QStringLiteral("%1 = %2")
                               .arg(ListItemValue(control.toneList, item))
                               .arg(items.at(item));
        facts.accepted = Tr("one of the list's %n items", int(items.size()));
        facts.notation = control.toneList
                             ? Tr("the tone's code, in decimal")
                             : Tr("the item's number in decimal, 0 for the first item");
        // A list's factory value is looked up from its first memory alone.
        const int item =
            ListItemForValue(name, control.toneList, int(items.size()), defaultImage[name.first]);
        // value() gives an empty text, not a failure, when the index lies outside the list.
        facts.factoryDefault = items.value(item);
        return facts;
    }

    // The limits come from the memory tables by way of the control's name, and not from the
    // control's entry.
    const MemoryField field = FieldOfEdit(control.name);
    const Value128 factory = RangeValue(defaultImage, name.first, name.last);
    if (name.hexadecimal) {
        // Two digits stand for each memory, so with a Count() of 2 both limits show as four
        // digits, leading zeros included, and the text says up to 4.
        facts.accepted = Tr("%1 to %2, up to %3 hexadecimal digits")
                             .arg(FormatHex(field.minimum, field.Count()),
                                  FormatHex(field.maximum, field.Count()))
                             .arg(field.Count() * 2);
        facts.notation =
            Tr("hexadecimal digits, two a memory, the first memory taking the leading two");
        facts.factoryDefault = FormatHex(factory, field.Count());
        return facts;
    }
    // Decimal fields use the low half of each value only, which has room for eight memories.
    facts.accepted =
        Tr("%1 to %2").arg(FormatDecimal(field.minimum.low), FormatDecimal(field.maximum.low));
    facts.factoryDefault = FormatDecimal(factory.low);
    if (control.characterCode) {
        facts.notation = Tr("a character's code (ASCII), in decimal");
        // The character is added to the number, not put in its place: a factory value of 13 shows
        // as "13 (CR)".
        facts.factoryDefault +=
            QStringLiteral(" (") + CharacterName(int(factory.low)) + QLatin1Char(')');
    } else if (field.Count() > 1) {
        // The first memory weighs most: memories holding 1 and 2 are the number 258.
        facts.notation = Tr("a decimal number, kept over the memories as one binary number");
    } else {
        facts.notation = Tr("a decimal number");
    }
    return facts;
}

SettingFacts DescribeSetting(const MemoryControl &control)
{
    return DescribeSetting(control, control.labelText, control.items);
}

namespace
{

// One line of what a setting's tooltip and its description tell after the
// caption.
struct FactLine {
    // The kind carries no markup. The tooltip treats all three differently, while the plain
    // description sets only Item apart.
    enum Kind { Fact, Item, Hint } kind;
    QString text;
};

QList<FactLine> FactLines(const SettingFacts &facts)
{
    QList<FactLine> lines{{FactLine::Fact, facts.memories},
                          {FactLine::Fact, Tr("Accepts: %1").arg(facts.accepted)}};
    for (const QString &item : facts.items)
        lines.append({FactLine::Item, item});
    lines.append({FactLine::Fact, Tr("Written as: %1").arg(facts.notation)});
    lines.append({FactLine::Fact, Tr("Factory default: %1").arg(facts.factoryDefault)});
    lines.append({FactLine::Hint, Tr("F1: help on this setting")});
    return lines;
}

} // namespace

QString SettingTooltip(const SettingFacts &facts)
{
    // The pre style keeps a long fact from being wrapped; the lines are parted by the break tags
    // added below.
    QString text = QStringLiteral("<p style='white-space:pre'><b>") +
                   facts.caption.toHtmlEscaped() + QStringLiteral("</b>");
    for (const FactLine &line : FactLines(facts)) {
        // Escaped before the tags are put around it, as escaping afterwards would show the tags as
        // text.
        const QString escaped = line.text.toHtmlEscaped();
        switch (line.kind) {
        case FactLine::Fact:
            text += QStringLiteral("<br>") + escaped;
            break;
        case FactLine::Item:
            text += QStringLiteral("<br>&nbsp;&nbsp;") + escaped;
            break;
        case FactLine::Hint:
            text += QStringLiteral("<br><i>") + escaped + QStringLiteral("</i>");
            break;
        }
    }
    return text + QStringLiteral("</p>");
}

QString SettingDescription(const SettingFacts &facts)
{
    QStringList text;
    // Two blanks indent a list's item, as the tooltip does with non-breaking ones.
    for (const FactLine &line : FactLines(facts))
        text << (line.kind == FactLine::Item ? QStringLiteral("  ") + line.text : line.text);
    return text.join(QLatin1Char('\n'));
}

QString SettingHelpSection(const SettingFacts &facts)
{
    QString html = QStringLiteral("<h3 id=\"") + facts.anchor + QStringLiteral("\">") +
                   facts.caption.toHtmlEscaped() + QStringLiteral("</h3>\n<dl>\n<dt>") +
                   Tr("Memory").toHtmlEscaped() + QStringLiteral("</dt><dd>") +
                   facts.memories.toHtmlEscaped() + QStringLiteral("</dd>\n<dt>") +
                   Tr("Accepts").toHtmlEscaped() + QStringLiteral("</dt><dd>") +
                   facts.accepted.toHtmlEscaped();
    // The item list stands inside the "Accepts" entry, so that entry is closed only after it. An
    // edit has no items and gets no empty list.
    if (!facts.items.isEmpty()) {
        html += QStringLiteral("<ul>");
        for (const QString &item : facts.items)
            html += QStringLiteral("<li>") + item.toHtmlEscaped() + QStringLiteral("</li>");
        html += QStringLiteral("</ul>");
    }
    html += QStringLiteral("</dd>\n<dt>") + Tr("Written as").toHtmlEscaped() +
            QStringLiteral("</dt><dd>") + facts.notation.toHtmlEscaped() +
            QStringLiteral("</dd>\n<dt>") + Tr("Factory default").toHtmlEscaped() +
            QStringLiteral("</dt><dd>") + facts.factoryDefault.toHtmlEscaped() +
            QStringLiteral("</dd>\n</dl>\n");
    return html;
}
