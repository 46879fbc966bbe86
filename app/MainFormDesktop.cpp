// The main window's aids around the designed window: what each setting means
// (tooltips and the help at a setting), what is connected (the status line),
// and the desktop's habits (recent files, the last folder, dropping a file,
// the desktop's font, a window that fits a small screen).

#include "app/Application.h"
#include "app/HelpWindow.h"
#include "app/MainForm.h"
#include "app/TextFitting.h"
#include "dialogs/MessageText.h"
#include "dialogs/Messages.h"
#include "link/ComPort.h"
#include "link/PortDiscovery.h"
#include "model/ControlNames.h"
#include "ui_MainForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMoveEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTime>
#include <QUrl>

#include <memory>

namespace
{

const char *const RECENT_FILES_KEY = "recentFiles";
const char *const LAST_FOLDER_KEY = "lastFolder";
constexpr int RECENT_FILE_COUNT = 6;

std::unique_ptr<QSettings> ProgramSettings()
{
    return OpenProgramSettings();
}

QString Stamp()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// The popup of the port list shows each port with its unit's serial number.
class PortItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString shown = index.data(PORT_LIST_TEXT_ROLE).toString();
        if (!shown.isEmpty())
            option->text = shown;
    }
};

} // namespace

void TMain::SetUpDesktop()
{
    // The designed controls keep the designed font; the menus and the status
    // line take the desktop's.
    menuBar()->setFont(QApplication::font(menuBar()));
    statusLine = new QLabel(this);
    statusLine->setObjectName(QStringLiteral("StatusLine"));
    statusLine->setFont(QApplication::font(menuBar()));
    statusLine->setContentsMargins(0, 0, 6, 0);
    statusLine->setTextFormat(Qt::PlainText);
    menuBar()->setCornerWidget(statusLine, Qt::TopRightCorner);

    ShowPortListPlaceholder(true);

    setAcceptDrops(true);
    UpdateStatusLine();
    // F1 asks for help on the setting at hand; Help > Contents chosen in the
    // menu for the document.
    ui->HelpContentsMenuItem->installEventFilter(this);
    connect(ui->MainMenu, &QMenu::aboutToShow, this, &TMain::FinishStartUp);
    FitScreen();
}

void TMain::FinishDesktop()
{
    DescribeMemoryControls();
    ui->ComPortComboBox->setItemDelegate(new PortItemDelegate(ui->ComPortComboBox));
    recentFilesMenu = new QMenu(tr("&Recent Files"), this);
    recentFilesMenu->setObjectName(QStringLiteral("RecentFilesMenu"));
    ui->MainMenu->insertMenu(ui->N1, recentFilesMenu);
    UpdateRecentFilesMenu();
}

// What each setting means.

QList<SettingFacts> TMain::SettingsFacts() const
{
    QList<SettingFacts> facts;
    DescribeEachMemoryControl(
        [&facts](QWidget *, const SettingFacts &setting) { facts << setting; });
    return facts;
}

// Each setting's facts come from its entry; one walk over the window's
// widgets finds the controls they belong to.
void TMain::DescribeEachMemoryControl(
    const std::function<void(QWidget *, const SettingFacts &)> &take) const
{
    QHash<QString, QWidget *> byName;
    for (QWidget *widget : Components())
        if (!widget->objectName().isEmpty())
            byName.insert(widget->objectName(), widget);
    for (const MemoryControl &control : MainWindowMemoryControls())
        if (QWidget *widget = byName.value(control.name))
            take(widget, DescribeSetting(control));
}

void TMain::DescribeMemoryControls()
{
    DescribeEachMemoryControl([](QWidget *widget, const SettingFacts &facts) {
        widget->setToolTip(SettingTooltip(facts));
    });
}

namespace
{

// The memory control a widget belongs to: itself, its label's buddy, or a
// control that holds it (a list's parts).
QWidget *MemoryControlOf(QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (ParseMemoryControlName(widget->objectName()).isMemoryControl)
            return widget;
        if (auto *label = qobject_cast<QLabel *>(widget); label && label->buddy())
            return MemoryControlOf(label->buddy());
        if (widget->isWindow())
            return nullptr;
    }
    return nullptr;
}

} // namespace

QString TMain::HelpTopic() const
{
    QWidget *control = MemoryControlOf(focusWidget());
    if (!control) {
        QWidget *pointed = QApplication::widgetAt(QCursor::pos());
        control = pointed && isAncestorOf(pointed) ? MemoryControlOf(pointed) : nullptr;
    }
    return control ? SettingAnchor(control->objectName()) : QString();
}

void TMain::ShowHelp(const QString &anchor)
{
    auto *help = findChild<THelpWindow *>(QString(), Qt::FindDirectChildrenOnly);
    if (!help)
        help = new THelpWindow(this);
    qCDebug(lcApplication).noquote() << "Showing help at" << (anchor.isEmpty() ? "start" : anchor);
    help->ShowAt(anchor);
}

// What is connected.

QString TMain::NoUnitText()
{
    return tr("No KOV found: plug it in and put it into program mode");
}

void TMain::ShowPortListPlaceholder(bool noPort)
{
    const QStringList wordings = noPort ? QStringList{NoUnitText(), tr("No KOV"), tr("None")}
                                        : QStringList{tr("Choose a port"), tr("Choose")};
    const QFontMetricsF metrics(ui->ComPortComboBox->font());
    const qreal room = ListTextRoom(ui->ComPortComboBox);
    QString shown;
    for (const QString &wording : wordings) {
        if (metrics.horizontalAdvance(wording) <= room) {
            shown = wording;
            break;
        }
    }
    ui->ComPortComboBox->setPlaceholderText(shown);
}

QString TMain::ShownUnitSerialNumber() const
{
    const QString port = ComPort->Port();
    return port.isEmpty() ? QString() : ShownSerialNumber(portSerialNumbers.value(port));
}

QString TMain::NoChosenUnitText() const
{
    if (ui->ComPortComboBox->count() == 0)
        return tr("No unit is chosen: the port list holds none.");
    const QString chosen = ShownSerialNumber(chosenSerial);
    if (!chosen.isEmpty())
        return tr("The chosen unit, serial number %1, is not attached: plug it in again, or "
                  "choose another unit in the port list.")
            .arg(chosen);
    return tr("No unit is chosen: choose one in the port list.");
}

QString TMain::StatusText() const
{
    const QString port = ComPort->Port();
    if (port.isEmpty() && ui->ComPortComboBox->count() > 0) {
        const QString chosen = ShownSerialNumber(chosenSerial);
        if (!chosen.isEmpty())
            return tr("The %1 with serial number %2 is not plugged in: plug it in again, or "
                      "choose another port")
                .arg(deviceFamilyName, chosen);
        return tr("Choose a port");
    }
    if (port.isEmpty())
        return NoUnitText();
    QStringList parts{port};
    const QString serial = ShownSerialNumber(portSerialNumbers.value(port));
    parts << (serial.isEmpty() ? tr("no serial number") : tr("serial %1").arg(serial));
    const QString series = ui->SeriesEdit->text();
    parts << (series.isEmpty() ? tr("series not read")
                               : deviceFamilyName + QLatin1Char(' ') + series);
    if (!lastActionResult.isEmpty())
        parts << lastActionResult;
    return parts.join(QStringLiteral("  \u00b7  "));
}

void TMain::UpdateStatusLine()
{
    if (!statusLine)
        return;
    // A long serial number is cut short in the line; the tooltip has it all.
    const QString text = StatusText();
    const QList<QAction *> menus = menuBar()->actions();
    const int menusEnd = menus.isEmpty() ? 0 : menuBar()->actionGeometry(menus.last()).right();
    const int barWidth = menuBar()->isVisible() ? menuBar()->width() : width();
    const int room = barWidth - menusEnd - 24 - statusLine->contentsMargins().right();
    const QString shown = statusLine->fontMetrics().elidedText(text, Qt::ElideRight, room);
    if (statusLine->text() != shown) {
        statusLine->setText(shown);
        // The menu bar sizes its corner widget only when the widget is shown
        // or hidden or the bar itself changes: a line that grew would be cut
        // off at the window's edge.
        if (statusLine->isVisible() && statusLine->width() != statusLine->sizeHint().width()) {
            statusLine->hide();
            statusLine->show();
        }
    }
    // A serial number is the unit's text, not markup.
    statusLine->setToolTip(PlainToolTip(text));
    ExposeStatus(text);
}

void TMain::NoteAction(const QString &result)
{
    lastActionResult = result;
    UpdateStatusLine();
    AnnounceResult(result);
}

QString TMain::ActionFailedText(const QString &action, LinkError error)
{
    return tr("%1 failed %2: link error %3").arg(action, Stamp()).arg(LinkErrorCode(error));
}

QString TMain::ActionDoneText(const QString &done)
{
    return done.arg(Stamp());
}

// Recent files and the last folder.

QStringList TMain::RecentFiles() const
{
    const QVariant stored = ProgramSettings()->value(QString::fromLatin1(RECENT_FILES_KEY));
    QStringList files;
    // The file is the user's to edit: whatever it holds, only texts count.
    for (const QVariant &entry : stored.toList()) {
        const QString path = entry.toString();
        if (!path.isEmpty() && !files.contains(path) && files.size() < RECENT_FILE_COUNT)
            files << path;
    }
    if (files.isEmpty() && stored.typeId() == QMetaType::QString && !stored.toString().isEmpty())
        files << stored.toString();
    return files;
}

QString TMain::LastSettingsFolder() const
{
    const QString folder =
        ProgramSettings()->value(QString::fromLatin1(LAST_FOLDER_KEY)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void TMain::RememberFile(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = RecentFiles();
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > RECENT_FILE_COUNT)
        files.removeLast();
    const auto settings = ProgramSettings();
    settings->setValue(QString::fromLatin1(RECENT_FILES_KEY), files);
    settings->setValue(QString::fromLatin1(LAST_FOLDER_KEY), QFileInfo(absolute).absolutePath());
    UpdateRecentFilesMenu();
}

void TMain::UpdateRecentFilesMenu()
{
    if (!recentFilesMenu)
        return;
    recentFilesMenu->clear();
    const QStringList files = RecentFiles();
    for (int index = 0; index < files.size(); ++index) {
        const QString path = files.at(index);
        QString name = QFileInfo(path).fileName();
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action =
            recentFilesMenu->addAction(QStringLiteral("&%1 %2").arg(index + 1).arg(name));
        action->setToolTip(PlainToolTip(QDir::toNativeSeparators(path)));
        action->setStatusTip(QDir::toNativeSeparators(path));
        connect(action, &QAction::triggered, this, [this, path] { OpenRecentFile(path); });
    }
    recentFilesMenu->setToolTipsVisible(true);
    recentFilesMenu->setEnabled(!files.isEmpty());
}

void TMain::OpenRecentFile(const QString &path)
{
    if (ComPort->Connected())
        return;
    LoadSettingsFromFile(path);
}

// Dropping a settings file onto the window loads it as Load Settings does.

namespace
{

QString DroppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return QString();
    const QUrl url = data->urls().constFirst();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

void TMain::dragEnterEvent(QDragEnterEvent *event)
{
    const QString path = DroppedFile(event->mimeData());
    if (!path.isEmpty() && QFileInfo(path).isFile() && !ComPort->Connected())
        event->acceptProposedAction();
}

void TMain::dropEvent(QDropEvent *event)
{
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty() || ComPort->Connected())
        return;
    event->acceptProposedAction();
    LoadSettingsFromFile(path);
}

// A screen too low for the designed window (1280 x 1024 at twice the scale)
// gets the window at the screen's height, its client area scrolling.

void TMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    FitScreen();
}

// The window manager's frame, or another screen, becomes known once the
// window has been placed.
void TMain::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    FitScreen();
}

void TMain::FitScreen()
{
    // The designed client area lies below the menu bar, whose height follows
    // the desktop's font.
    const int designed = menuBar()->sizeHint().height() + 492;
    if (!fittedToScreen)
        setFixedSize(618, designed);
    QScreen *shownOn = screen();
    if (!shownOn || !isVisible())
        return;
    // The title bar is known once the window manager has framed the window;
    // before that the style's height stands in.
    int frame = frameGeometry().height() - geometry().height();
    if (frame <= 0)
        frame = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const int available = shownOn->availableGeometry().height() - frame;
    if (designed <= available || available <= menuBar()->sizeHint().height())
        return;
    if (!fittedToScreen) {
        fittedToScreen = true;
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("ClientScrollArea"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Only the controls are tab stops; the control that takes the focus,
        // by Tab, its mnemonic or a click, is scrolled into view.
        scroll->setFocusPolicy(Qt::NoFocus);
        connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget *, QWidget *now) {
            if (now && scroll->widget() && scroll->widget()->isAncestorOf(now))
                scroll->ensureWidgetVisible(now, 0, 8);
        });
        QWidget *client = takeCentralWidget();
        client->setFixedSize(618, 492);
        scroll->setWidget(client);
        setCentralWidget(scroll);
    }
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    setFixedSize(618 + scrollBar, available);
}
