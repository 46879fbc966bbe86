#include "app/MainForm.h"
#include "support/Palettes.h"
#include "support/SimulatedDevice.h"
#include "support/TestApplication.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cmath>

namespace
{

// The relative luminance of a colour as WCAG 2.1 defines it.
double Luminance(const QColor &colour)
{
    auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double Contrast(const QColor &text, const QColor &background)
{
    const double one = Luminance(text), other = Luminance(background);
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

// What a text needs against its background (WCAG 2.1 AA, normal text).
constexpr double LEAST_CONTRAST = 4.5;

} // namespace

Q_DECLARE_METATYPE(QPalette)

// Every text the window shows stands out from its background in a light and
// a dark palette: the read-only fields, the legend of the marks, and the
// values of the marked memory controls.
class ContrastTest : public QObject, protected WindowFixture
{
    Q_OBJECT

    // The text's and the background's colours as the widget draws them, in
    // each colour group it is drawn in.
    void Expect(const QWidget *widget, QPalette::ColorRole text, QPalette::ColorRole background,
                const QString &what)
    {
        const QList<QPalette::ColorGroup> groups = widget->isEnabled()
                                                       ? QList{QPalette::Active, QPalette::Inactive}
                                                       : QList{QPalette::Disabled};
        for (QPalette::ColorGroup group : groups) {
            const QColor foreground = widget->palette().color(group, text);
            const QColor behind = widget->palette().color(group, background);
            const double contrast = Contrast(foreground, behind);
            QVERIFY2(
                contrast >= LEAST_CONTRAST,
                qPrintable(QString("%1 (%2): %3 on %4 is %5:1")
                               .arg(what, widget->objectName(), foreground.name(), behind.name())
                               .arg(contrast, 0, 'f', 2)));
        }
    }

private slots:
    void init() { InitWindowFixture(MessageWindows::Record); }
    void cleanup()
    {
        CleanupWindowFixture();
        QApplication::setPalette(LightPalette());
    }

    void textsStandOut_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << LightPalette();
        QTest::newRow("dark") << DarkPalette();
    }
    void textsStandOut()
    {
        QFETCH(QPalette, palette);
        QApplication::setPalette(palette);
        ShowWindowOnSimulatedUnit('f');
        Click("GetButton");
        // A Send cut off at memory 013: the rest is not known.
        Enter("MemEdit004", "9");
        QCOMPARE(device->ApplyOptions({"--silent-at", "13"}), QString());
        Click("SendButton");
        QVERIFY(Tinted().contains("MemEdit014"));
        // And a value that differs from the unit's.
        Enter("MemEdit004", "12");
        QVERIFY(Tinted().contains("MemEdit004"));
        QCOMPARE(Edit("SeriesEdit")->text(), QString("4f"));

        // Read-only fields: every line edit that takes no typing.
        for (const QLineEdit *field : window->findChildren<QLineEdit *>())
            if (field->isReadOnly() && field->isVisible())
                Expect(field, QPalette::Text, QPalette::Base, "read-only field");
        // The legend, with the marks' swatches that carry a text.
        for (const char *name : {"UnitMarkLabel", "UnknownMarkLabel", "UnknownMarkSwatch"}) {
            auto *label = window->findChild<QLabel *>(name);
            QVERIFY2(label && label->isVisible(), name);
            Expect(label, label->foregroundRole(), label->backgroundRole(), "legend");
        }
        // The values in the controls tinted as changed or not known.
        for (const QString &name : Tinted()) {
            auto *widget = window->findChild<QWidget *>(name);
            if (qobject_cast<QLineEdit *>(widget))
                Expect(widget, QPalette::Text, QPalette::Base, "marked value");
            else
                Expect(widget, QPalette::ButtonText, QPalette::Button, "marked value");
        }
    }
};

RURE4_TEST_MAIN(ContrastTest)
#include "tst_contrast.moc"
