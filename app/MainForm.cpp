#include "app/MainForm.h"

#include "app/Application.h"
#include "app/TextFitting.h"
#include "link/ComPort.h"
#include "model/ControlNames.h"
#include "model/MemoryControls.h"
#include "model/ValueEntry.h"
#include "ui_MainForm.h"
#include "widgets/EditGuard.h"
#include "widgets/FocusTracker.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <utility>

const QString settingsSaveFilter = QStringLiteral("RURe4 Settings File (*") +
                                   settingsFileExtension + QStringLiteral(")|*") +
                                   settingsFileExtension.toUpper();
const QString settingsOpenFilter =
    settingsSaveFilter + QStringLiteral("|RIRa3 Settings File (*.rira3)|*.RIRA3");
char deviceSeries = '4';
char deviceRevision = 'a';

TMain *Main = nullptr;

namespace
{

// Lets the control handle the event first, as the platform does before it
// tells the program.
void Deliver(QComboBox *control, QEvent *event)
{
    static_cast<QObject *>(control)->event(event);
}

QFileDialog *NewFileDialog(QWidget *parent, const char *name)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setObjectName(QString::fromLatin1(name));
    return dialog;
}

QFontDialog *NewFontDialog(QWidget *parent)
{
    auto *dialog = new QFontDialog(parent);
    dialog->setObjectName(QStringLiteral("FontDialog"));
    QFont reportFont(QStringLiteral("Arial"));
    reportFont.setPixelSize(16);
    // Qt's font dialog knows only the families installed; Arial is mostly
    // an alias (Liberation Sans on Debian), which the dialog would replace
    // with its generic default. It is given the family that stands in.
    reportFont.setFamily(QFontInfo(reportFont).family());
    dialog->setCurrentFont(reportFont);
    return dialog;
}

// Ctrl+Tab and Ctrl+PgDn show the next page, Ctrl+Shift+Tab and Ctrl+PgUp
// the previous one, wherever the focus is in the window.
class PageKeys : public QObject
{
public:
    PageKeys(QWidget *window, std::function<void(int)> switchPage)
        : QObject(window), window(window), switchPage(std::move(switchPage))
    {
    }

    // 1 for the next page, -1 for the previous one, 0 for another key.
    static int StepOf(const QKeyEvent &key)
    {
        const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::ControlModifier) {
            switch (key.key()) {
            case Qt::Key_Tab:
            case Qt::Key_PageDown:
                return 1;
            case Qt::Key_Backtab:
            case Qt::Key_PageUp:
                return -1;
            default:
                return 0;
            }
        }
        if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) &&
            (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab))
            return -1;
        return 0;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != window)
            return false;
        const int step = StepOf(*static_cast<QKeyEvent *>(event));
        if (step == 0)
            return false;
        // Claimed before the shortcuts are looked at, turned on the press.
        event->accept();
        if (event->type() == QEvent::KeyPress)
            switchPage(step);
        return true;
    }

private:
    QWidget *window;
    std::function<void(int)> switchPage;
};

} // namespace

TMain::TMain(const QStringList &commandLine, QWidget *parent)
    : QMainWindow(parent),
      SettingsOpenDialog([this] { return NewFileDialog(this, "SettingsOpenDialog"); }),
      SettingsSaveDialog([this] { return NewFileDialog(this, "SettingsSaveDialog"); }),
      FontDialog([this] { return NewFontDialog(this); }), ui(std::make_unique<Ui::TMain>())
{
    Main = this;

    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The designed client area lies below the menu bar.
    setFixedSize(618, menuBar()->sizeHint().height() + 492);

    ComPort = new TComPort(this);
    ComPort->setObjectName(QStringLiteral("ComPort"));
    CheckPortTimer = new QTimer(this);
    CheckPortTimer->setObjectName(QStringLiteral("CheckPortTimer"));
    CheckPortTimer->setInterval(100);
    memEditGuard = std::make_unique<EditGuard>(EditGuard::Checks{
        [](const QLineEdit *edit, QChar key) {
            return KeyPasses(key, ParseMemoryControlName(edit->objectName()).hexadecimal);
        },
        [](const QLineEdit *edit) {
            return ChangePasses(edit->text(), FieldOfEdit(edit->objectName()),
                                edit->property(MAX_CHARACTERS_PROPERTY).toInt());
        },
        [this](QLineEdit *edit) { StoreEdit(edit); }});
    memEditGuard->LimitCharacters(
        [](const QLineEdit *edit) { return edit->property(MAX_CHARACTERS_PROPERTY).toInt(); });
    memListFocus =
        std::make_unique<FocusTracker>(nullptr, [this](QWidget *list) { StoreEdit(list); });
    BindMemoryControls();
    BindPageKeys();
    SetUpDesktop();
    SetUpRecord();
    connect(ui->Exit, &QAction::triggered, this, &TMain::ExitClick);
    connect(ui->HelpContentsMenuItem, &QAction::triggered, this, &TMain::HelpContentsMenuItemClick);
    connect(ui->AboutMenuItem, &QAction::triggered, this, &TMain::AboutMenuItemClick);
    connect(ui->LoadSettings, &QAction::triggered, this, &TMain::LoadSettingsClick);
    connect(ui->SaveSettings, &QAction::triggered, this, &TMain::SaveSettingsClick);
    connect(ui->PrintSettings, &QAction::triggered, this, &TMain::PrintSettingsClick);
    connect(ui->WiegandAdvancedReceiveButton, &QPushButton::clicked, this,
            &TMain::WiegandAdvancedReceiveButtonClick);
    connect(ui->WiegandAdvancedTransmitButton, &QPushButton::clicked, this,
            &TMain::WiegandAdvancedTransmitButtonClick);
    connect(ui->ComPortComboBox, &QComboBox::activated, this, &TMain::ComPortComboBoxChange);
    connect(ui->GetSeriesButton, &QPushButton::clicked, this, &TMain::GetSeriesButtonClick);
    connect(ui->GetButton, &QPushButton::clicked, this, &TMain::GetButtonClick);
    connect(ui->SendButton, &QPushButton::clicked, this, &TMain::SendButtonClick);
    connect(ui->ResetButton, &QPushButton::clicked, this, &TMain::ResetButtonClick);
    connect(CheckPortTimer, &QTimer::timeout, this, &TMain::CheckPortTimerTimer);
    CheckPortTimer->start();

    ComPort->SetPort(QString());
    settingsImage = defaultImage;
    EnableSupportedMemories();
    ui->PageControl1->setCurrentIndex(0);
    // Another page shown before the first frame has been drawn.
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TMain::FinishStartUp);
    LoadControlsFromImage(settingsImage);
    BuildEditor();
    if (!commandLine.isEmpty())
        LoadSettingsFromFile(commandLine.first());
}

TMain::~TMain()
{
    // The record's thread ends before the windows its answers go to.
    FinishRecord();
    if (Main == this)
        Main = nullptr;
}

namespace
{

// Depth first in the order the form declares the widgets; a page control
// contributes its pages in page order (and not its own tab bar and stack).
void CollectComponents(const QWidget *parent, QList<QWidget *> &components)
{
    if (auto *pages = qobject_cast<const QTabWidget *>(parent)) {
        for (int index = 0; index < pages->count(); ++index) {
            components << pages->widget(index);
            CollectComponents(pages->widget(index), components);
        }
        return;
    }
    for (QObject *child : parent->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow()) {
            components << widget;
            CollectComponents(widget, components);
        }
    }
}

} // namespace

QList<QWidget *> TMain::Components() const
{
    QList<QWidget *> components;
    CollectComponents(this, components);
    return components;
}

void TMain::BindMemoryControls()
{
    // The first frame shows the first page: the texts of the controls on
    // the others are fitted after it.
    QWidget *firstPage = ui->PageControl1->widget(0);
    const auto fit = [this, firstPage](QWidget *control, std::function<void()> fitting) {
        if (firstPage && firstPage->isAncestorOf(control))
            fitting();
        else
            textsToFit << std::move(fitting);
    };
    for (QWidget *widget : Components()) {
        const MemoryControlName name = ParseMemoryControlName(widget->objectName());
        if (!name.isMemoryControl)
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            memEditGuard->Guard(edit);
            // The designed character limit bounds what the user types; a text
            // the program shows (a value read from a device) may be longer
            // and must not be cut, so Qt's own limit is lifted.
            const int maxCharacters = edit->maxLength();
            edit->setProperty(MAX_CHARACTERS_PROPERTY, maxCharacters);
            edit->setMaxLength(32767);
            fit(edit, [edit, texts = WidestTypedTexts(maxCharacters, name.hexadecimal)
                                     << edit->text()] { FitEditTexts(edit, texts); });
            connect(edit, &QLineEdit::textChanged, this,
                    [this, edit] { (this->*ChangeHandler(edit))(edit); });
        } else if (auto *list = qobject_cast<QComboBox *>(widget)) {
            // A list changes only while it has the focus, so that what it
            // shows is what leaving it stores.
            list->installEventFilter(this);
            list->setFocusPolicy(Qt::StrongFocus);
            fit(list, [list] { FitListItems(list); });
            const MemoryControl *setting = MemoryControlNamed(list->objectName());
            const bool tone = setting && setting->toneList;
            listExitHandlers.insert(list, tone ? &TMain::MemListTavrinExit : &TMain::MemListExit);
        }
    }
}

void TMain::BindPageKeys()
{
    // The page control takes Ctrl+Tab only from the controls on its pages
    // that pass the key on, and a list takes Ctrl+PgDn and Ctrl+PgUp as
    // moving its choice: the window takes the keys before either. Not as
    // shortcuts: the platform offers one press of Ctrl+Shift+Tab as several
    // key combinations (Backtab with and without Shift), and two shortcuts
    // that both match it cancel each other as ambiguous.
    qApp->installEventFilter(new PageKeys(this, [this](int step) { SwitchPage(step); }));
}

void TMain::SwitchPage(int step)
{
    QTabWidget *pages = ui->PageControl1;
    const int count = pages->count();
    int index = pages->currentIndex();
    for (int pass = 0; pass < count; ++pass) {
        index = ((index + step) % count + count) % count;
        if (pages->isTabVisible(index) && pages->isTabEnabled(index)) {
            pages->setCurrentIndex(index);
            return;
        }
    }
}

bool TMain::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    // The marks are drawn in the palette's colours.
    if (event->type() == QEvent::PaletteChange)
        ShowValueState();
    // The window's first frame is drawn when the paint event has been
    // handled; the rest of the window is built right after it.
    if (event->type() == QEvent::Paint && !painted) {
        painted = true;
        QTimer::singleShot(0, this, &TMain::FinishStartUp);
    }
    return handled;
}

void TMain::FinishStartUp()
{
    if (startUpFinished)
        return;
    startUpFinished = true;
    // Reading the icon's five pictures took as long as all the rest of this.
    QIcon icon;
    for (int size : {16, 32, 48, 64, 256})
        icon.addFile(QStringLiteral(":/icons/rure4-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    for (const std::function<void()> &fitting : std::exchange(textsToFit, {}))
        fitting();
    FinishDesktop();
    FinishEditor();
    DescribeForScreenReaders();
    SettingsOpenDialog.Make();
    SettingsSaveDialog.Make();
    FontDialog.Make();
}

bool TMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->HelpContentsMenuItem && event->type() == QEvent::Shortcut)
        helpByKey = true;
    if (auto *list = qobject_cast<QComboBox *>(watched))
        return FilterMemListEvent(list, event);
    return QMainWindow::eventFilter(watched, event);
}

bool TMain::FilterMemListEvent(QComboBox *list, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        Deliver(list, event);
        memListFocus->FocusIn(list);
        return true;
    case QEvent::FocusOut:
        Deliver(list, event);
        memListFocus->FocusOut(list, event);
        return true;
    case QEvent::Wheel:
        if (!list->hasFocus()) {
            event->ignore();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TMain::RunExitHandler(QWidget *memoryControl)
{
    if (auto *edit = qobject_cast<QLineEdit *>(memoryControl)) {
        MemEditExit(edit);
    } else if (auto *list = qobject_cast<QComboBox *>(memoryControl)) {
        const ListExitHandler handler = listExitHandlers.value(list, nullptr);
        if (handler)
            (this->*handler)(list);
    }
}

void TMain::RunFocusedExitHandler()
{
    // The control in use rather than the window's focus widget: the menu bar
    // holds the focus while a menu is worked from the keyboard.
    if (QWidget *inUse = memEditGuard->InUse())
        StoreEdit(inUse);
    else if (QWidget *list = memListFocus->Entered())
        StoreEdit(list);
}

bool TMain::IsToneList(const QComboBox *list) const
{
    return listExitHandlers.value(list, nullptr) == &TMain::MemListTavrinExit;
}

void TMain::SetChangeHandler(QLineEdit *edit, EditChangeHandler handler)
{
    memEditGuard->SetChangeCheck(edit, handler == &TMain::MemEditChange);
}

TMain::EditChangeHandler TMain::ChangeHandler(QLineEdit *edit) const
{
    return memEditGuard->ChangeCheckOn(edit) ? &TMain::MemEditChange : &TMain::IgnoreChange;
}

void TMain::SetEditText(QLineEdit *edit, const QString &text)
{
    memEditGuard->SetTextUnchecked(edit, text);
}

void TMain::IgnoreChange(QLineEdit *) {}

void TMain::LoadControlsFromImage(const MemoryImage &image)
{
    for (QWidget *widget : Components()) {
        const MemoryControlName name = ParseMemoryControlName(widget->objectName());
        if (!name.isMemoryControl)
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            SetEditText(edit, EditTextForValue(name, RangeValue(image, name.first, name.last)));
        } else if (auto *list = qobject_cast<QComboBox *>(widget)) {
            list->setCurrentIndex(
                ListItemForValue(name, IsToneList(list), list->count(), image[name.first]));
        }
    }
}

void TMain::MemListExit(QComboBox *sender)
{
    StoreListItem(ParseMemoryControlName(sender->objectName()), false, sender->currentIndex(),
                  settingsImage);
    ShowValueState();
}

void TMain::MemListTavrinExit(QComboBox *sender)
{
    StoreListItem(ParseMemoryControlName(sender->objectName()), true, sender->currentIndex(),
                  settingsImage);
    ShowValueState();
}

void TMain::EnableSupportedMemories()
{
    QTabWidget *pages = ui->PageControl1;
    for (int index = 0; index < pages->count(); ++index) {
        bool anySupported = false;
        for (QObject *child : pages->widget(index)->children()) {
            auto *label = qobject_cast<QLabel *>(child);
            if (!label)
                continue;
            const MemoryLabelName name = ParseMemoryLabelName(label->objectName());
            if (!name.isLabel)
                continue;
            bool supported = false;
            for (int m = name.first; m <= name.last; ++m) {
                if (Supported(m, deviceRevision)) {
                    supported = true;
                    anySupported = true;
                }
            }
            label->setEnabled(supported);
            if (label->buddy())
                label->buddy()->setEnabled(supported);
        }
        pages->setTabVisible(index, anySupported);
    }
}

void TMain::ExitClick()
{
    close();
}

void TMain::HelpContentsMenuItemClick()
{
    // From the menu the document opens at its start; by its key, F1, at the
    // setting under the pointer or in use.
    const bool byKey = helpByKey;
    helpByKey = false;
    ShowHelp(byKey ? HelpTopic() : QString());
}

void TMain::WiegandAdvancedReceiveButtonClick()
{
    QWidget *panel = ui->AdvancedWiegandReceivePanel;
    panel->setVisible(panel->isHidden());
    ui->WiegandAdvancedReceiveButton->setText(
        !panel->isHidden() ? QStringLiteral("Hide Advanced Receive Options")
                           : QStringLiteral("Show Advanced Receive Options"));
}

void TMain::WiegandAdvancedTransmitButtonClick()
{
    QWidget *panel = ui->AdvancedWiegandTransmitPanel;
    panel->setVisible(panel->isHidden());
    ui->WiegandAdvancedTransmitButton->setText(
        !panel->isHidden() ? QStringLiteral("Hide Advanced Transmit Options")
                           : QStringLiteral("Show Advanced Transmit Options"));
}
