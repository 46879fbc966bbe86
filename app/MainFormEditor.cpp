#include "app/MainForm.h"

#include "app/Application.h"
#include "app/CompareForm.h"
#include "app/WindowPortCycle.h"
#include "link/ComPort.h"
#include "link/SettingsTransfer.h"
#include "model/ControlNames.h"
#include "model/Differences.h"
#include "model/MemoryControls.h"
#include "ui_MainForm.h"
#include "widgets/EditGuard.h"

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>

namespace
{

// A step of the window: its values before and after it and, for a step that
// loads a file, the file named before and after. It is pushed once the
// change is made, so its first redo has nothing to do.
class WindowChange : public QUndoCommand
{
public:
    WindowChange(TMain *window, const MemoryImage &before, const MemoryImage &after,
                 const QString &text, std::optional<SettingsDocument> documentBefore)
        : QUndoCommand(text), window(window), before(before), after(after),
          documentBefore(std::move(documentBefore))
    {
        if (this->documentBefore)
            documentAfter = window->Document();
    }
    void undo() override
    {
        if (documentBefore)
            window->ShowStep(before, &*documentAfter, &*documentBefore);
        else
            window->ShowStep(before, nullptr, nullptr);
    }
    void redo() override
    {
        if (!made) {
            made = true;
            return;
        }
        if (documentBefore)
            window->ShowStep(after, &*documentBefore, &*documentAfter);
        else
            window->ShowStep(after, nullptr, nullptr);
    }

private:
    TMain *window;
    MemoryImage before;
    MemoryImage after;
    std::optional<SettingsDocument> documentBefore;
    std::optional<SettingsDocument> documentAfter;
    bool made = false;
};

// The tint of a control whose value differs from the unit's: amber laid over
// the palette's own background, so that the text keeps the contrast the
// palette gives it, light or dark.
QColor UnitMarkTint(const QColor &background)
{
    const QColor amber(255, 176, 0);
    const double share = 0.35;
    auto mix = [&](int own, int mark) { return int(own * (1 - share) + mark * share + 0.5); };
    return QColor(mix(background.red(), amber.red()), mix(background.green(), amber.green()),
                  mix(background.blue(), amber.blue()));
}

// A control whose memory on the unit is not known: a grey-blue of its own.
QColor UnknownMarkTint(const QColor &background)
{
    const QColor slate(90, 120, 200);
    const double share = 0.35;
    auto mix = [&](int own, int mark) { return int(own * (1 - share) + mark * share + 0.5); };
    return QColor(mix(background.red(), slate.red()), mix(background.green(), slate.green()),
                  mix(background.blue(), slate.blue()));
}

enum class Mark { None, Differs, Unknown };

// Only the marked roles are the control's own; the rest it takes from the
// window as before, also when the desktop's palette changes.
void Tint(QWidget *control, Mark mark, const QPalette &windowPalette)
{
    if (mark == Mark::None) {
        control->setPalette(QPalette());
        return;
    }
    const auto tint = mark == Mark::Differs ? UnitMarkTint : UnknownMarkTint;
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, tint(windowPalette.color(group, QPalette::Base)));
        palette.setColor(group, QPalette::Button,
                         tint(windowPalette.color(group, QPalette::Button)));
    }
    control->setPalette(palette);
}

// The label's own font in bold, or no longer bold.
void Embolden(QLabel *label, bool marked)
{
    if (!label || label->font().bold() == marked)
        return;
    QFont font = label->font();
    font.setBold(marked);
    label->setFont(font);
}

QString MarksExplanation()
{
    return QObject::tr(
        "A tinted control holds another value than the unit did when this window last read "
        "it or wrote to it (Get, Send or Compare). A control tinted grey-blue, with \"?\" in "
        "the legend, holds a memory whose value on the unit is not known: a Send stopped "
        "part-way or a Reset was not confirmed; Get reads it. A bold caption marks a value "
        "other than the factory default.");
}

} // namespace

void TMain::BuildEditor()
{
    // The memory controls and their labels, in the order of the list without
    // widgets.
    QHash<QString, QWidget *> byName;
    QHash<QWidget *, QLabel *> labelOf;
    for (QWidget *widget : Components()) {
        if (ParseMemoryControlName(widget->objectName()).isMemoryControl)
            byName.insert(widget->objectName(), widget);
        if (auto *label = qobject_cast<QLabel *>(widget); label && label->buddy())
            labelOf.insert(label->buddy(), label);
    }
    for (const MemoryControl &control : MainWindowMemoryControls()) {
        QWidget *widget = byName.value(control.name);
        memoryControls << widget;
        memoryLabels << labelOf.value(widget, nullptr);
    }

    UndoStack = new QUndoStack(this);
    UndoStack->setObjectName(QStringLiteral("UndoStack"));

    // "&Edit" would take Alt+E from "G&et Series && Revision".
    editMenu = new QMenu(tr("E&dit"), this);
    editMenu->setObjectName(QStringLiteral("EditMenu"));
    menuBar()->insertMenu(ui->HelpMenu->menuAction(), editMenu);
    connect(editMenu, &QMenu::aboutToShow, this, &TMain::FinishStartUp);
    BuildTabMarks();

    document = SettingsDocument{QString(), settingsImage};
    ShowTitle();
    ShowValueState();
}

void TMain::FinishEditor()
{
    // A value still in its control is stored, as its own step, before Undo
    // or Redo acts: no edit is lost to a whole-window step.
    auto *undo = new QAction(editMenu);
    undo->setObjectName(QStringLiteral("UndoMenuItem"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    auto *redo = new QAction(editMenu);
    redo->setObjectName(QStringLiteral("RedoMenuItem"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(undo, &QAction::triggered, this, [this] {
        RunFocusedExitHandler();
        UndoStack->undo();
    });
    connect(redo, &QAction::triggered, this, [this] {
        RunFocusedExitHandler();
        UndoStack->redo();
    });
    auto label = [](QAction *action, const QString &command, const QString &step) {
        action->setText(step.isEmpty() ? command : command + QLatin1Char(' ') + step);
    };
    connect(UndoStack, &QUndoStack::undoTextChanged, undo,
            [undo, label](const QString &step) { label(undo, tr("&Undo"), step); });
    connect(UndoStack, &QUndoStack::redoTextChanged, redo,
            [redo, label](const QString &step) { label(redo, tr("&Redo"), step); });
    connect(UndoStack, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(UndoStack, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    // A file named on the command line may have made a step already.
    label(undo, tr("&Undo"), UndoStack->undoText());
    label(redo, tr("&Redo"), UndoStack->redoText());
    undo->setEnabled(UndoStack->canUndo());
    redo->setEnabled(UndoStack->canRedo());
    editMenu->addAction(undo);
    editMenu->addAction(redo);
    editMenu->addSeparator();
    QAction *compare = editMenu->addAction(tr("&Compare…"), this, &TMain::CompareClick);
    compare->setObjectName(QStringLiteral("CompareMenuItem"));
    BuildChangeTools(editMenu);
    // The shortcuts work from every control of the window; an edit box takes
    // Ctrl+Z and Ctrl+Shift+Z itself while it has the focus.
    addAction(undo);
    addAction(redo);

    // The legend of the marks, in the free corner below the pages and left
    // of the device buttons.
    auto *legend = new QWidget(ui->ClientArea);
    legend->setObjectName(QStringLiteral("MarksLegend"));
    legend->setGeometry(8, 413, 276, 44);
    legend->setToolTip(MarksExplanation());
    auto *rows = new QVBoxLayout(legend);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    auto *unitRow = new QHBoxLayout;
    auto *swatch = new QLabel(legend);
    swatch->setObjectName(QStringLiteral("UnitMarkSwatch"));
    swatch->setFixedSize(22, 13);
    swatch->setFrameShape(QFrame::Box);
    swatch->setAutoFillBackground(true);
    unitRow->addWidget(swatch);
    auto *unitText = new QLabel(tr("differs from the unit as last read or sent"), legend);
    unitText->setObjectName(QStringLiteral("UnitMarkLabel"));
    unitRow->addWidget(unitText);
    // Shown while the unit on the chosen port has memories not known.
    unitRow->addSpacing(8);
    auto *unknownSwatch = new QLabel(QStringLiteral("?"), legend);
    unknownSwatch->setObjectName(QStringLiteral("UnknownMarkSwatch"));
    unknownSwatch->setFixedSize(22, 13);
    unknownSwatch->setAlignment(Qt::AlignCenter);
    unknownSwatch->setFrameShape(QFrame::Box);
    unknownSwatch->setAutoFillBackground(true);
    unknownSwatch->hide();
    unitRow->addWidget(unknownSwatch);
    auto *unknownText = new QLabel(tr("not known"), legend);
    unknownText->setObjectName(QStringLiteral("UnknownMarkLabel"));
    unknownText->hide();
    unitRow->addWidget(unknownText);
    unitRow->addStretch(1);
    rows->addLayout(unitRow);
    auto *defaultText =
        new QLabel(tr("<b>Bold caption</b>: differs from the factory default"), legend);
    defaultText->setObjectName(QStringLiteral("DefaultMarkLabel"));
    defaultText->setTextFormat(Qt::RichText);
    rows->addWidget(defaultText);
    rows->addStretch(1);
    legend->show();
    ShowValueState();
}

void TMain::ShowImage(const MemoryImage &image)
{
    LoadControlsFromImage(image);
    settingsImage = image;
    if (QLineEdit *inUse = memEditGuard->InUse())
        MemEditEnter(inUse);
    ShowValueState();
}

void TMain::ApplyWindowChange(const MemoryImage &image, const QString &step)
{
    const MemoryImage before = settingsImage;
    ShowImage(image);
    RecordWindowChange(before, step);
}

void TMain::RecordWindowChange(const MemoryImage &before, const QString &step,
                               const SettingsDocument *documentBefore)
{
    // A change of memories that no control shows (a unit's reply for a
    // memory the window has no control for) is no step of its own.
    const bool otherFile = documentBefore && documentBefore->name != document.name;
    if (!DifferingControls(before, settingsImage).isEmpty() || otherFile)
        UndoStack->push(
            new WindowChange(this, before, settingsImage, step,
                             documentBefore ? std::optional(*documentBefore) : std::nullopt));
    ShowValueState();
}

void TMain::StoreEdit(QWidget *memoryControl)
{
    const MemoryImage before = settingsImage;
    RunExitHandler(memoryControl);
    if (DifferingControls(before, settingsImage).isEmpty())
        return;
    const int control = memoryControls.indexOf(memoryControl);
    const QString caption = control >= 0 ? Caption(control) : memoryControl->objectName();
    UndoStack->push(
        new WindowChange(this, before, settingsImage, tr("Change %1").arg(caption), std::nullopt));
}

void TMain::ShowStep(const MemoryImage &values, const SettingsDocument *leaving,
                     const SettingsDocument *entering)
{
    // A file saved since the step stays named.
    if (leaving && entering && document == *leaving) {
        document = *entering;
        ShowTitle();
    }
    ShowImage(values);
}

QString TMain::CurrentUnit() const
{
    const QString port = ComPort->Port();
    return UnitIdentity(portSerialNumbers.value(port), port);
}

const MemoryImage *TMain::UnitValues() const
{
    return unitReadings.Find(CurrentUnit());
}

void TMain::UnitValuesKnown(const MemoryImage &unit)
{
    unitReadings.Remember(CurrentUnit(), unit);
    // A named file still holds what it held: the unit is no file.
    if (document.name.isEmpty())
        document.values = settingsImage;
    ShowValueState();
}

void TMain::UnitValuesRead(const MemoryImage &unit)
{
    unitReadings.Remember(CurrentUnit(), unit);
    ShowValueState();
}

void TMain::UnitValuesHeld(const QList<int> &held)
{
    const MemoryImage *known = UnitValues();
    MemoryImage values = known ? *known : settingsImage;
    QList<int> unknown = UnitUnknownMemories();
    for (int memory = 0; memory < MEMORY_COUNT && memory < held.size(); ++memory) {
        const int value = held.at(memory);
        if (!Touched(value))
            continue;
        unknown.removeAll(memory);
        if (value == MEMORY_UNKNOWN)
            unknown << memory;
        else
            values[std::size_t(memory)] = std::uint8_t(value);
    }
    std::sort(unknown.begin(), unknown.end());
    unitReadings.Remember(CurrentUnit(), values, unknown);
    ShowValueState();
}

QList<int> TMain::UnitUnknownMemories() const
{
    return unitReadings.Unknown(CurrentUnit());
}

UnitMarks TMain::MarksAgainstTheUnit() const
{
    return MarksAgainstUnit(settingsImage, UnitValues(), UnitUnknownMemories());
}

void TMain::FileValuesKnown(const QString &path)
{
    // The file's bytes as the record names them; a pipe or a device is
    // not read again (it could wait for a writer for ever).
    QString sha256;
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) && hash.addData(&file))
        sha256 = QString::fromLatin1(hash.result().toHex());
    document = SettingsDocument{QFileInfo(path).fileName(), settingsImage, sha256};
    ShowTitle();
    ShowValueState();
}

void TMain::ShowTitle()
{
    const QString name = document.name.isEmpty() ? tr("untitled") : document.name;
    setWindowTitle(QStringLiteral("%1 - %2[*]").arg(ApplicationTitle(), name));
}

void TMain::ShowValueState()
{
    // Before BuildEditor has run (the constructor's first load), or while a
    // file is read.
    if (memoryControls.isEmpty() || valueStateHeld)
        return;
    const QPalette windowPalette = palette();
    const UnitMarks marks = MarksAgainstTheUnit();
    for (int control = 0; control < memoryControls.size(); ++control) {
        QWidget *widget = memoryControls.at(control);
        if (!widget)
            continue;
        // A tinted control is tinted afresh: the palette may have changed.
        const Mark mark = marks.differing.contains(control) ? Mark::Differs
                          : marks.unknown.contains(control) ? Mark::Unknown
                                                            : Mark::None;
        if (mark != Mark::None || widget->testAttribute(Qt::WA_SetPalette))
            Tint(widget, mark, windowPalette);
        Embolden(memoryLabels.at(control), ControlDiffers(control, settingsImage, defaultImage));
    }
    if (auto *swatch = findChild<QLabel *>(QStringLiteral("UnitMarkSwatch"))) {
        QPalette swatchPalette = windowPalette;
        swatchPalette.setColor(QPalette::Window, UnitMarkTint(windowPalette.color(QPalette::Base)));
        swatch->setPalette(swatchPalette);
    }
    if (auto *swatch = findChild<QLabel *>(QStringLiteral("UnknownMarkSwatch"))) {
        QPalette swatchPalette = windowPalette;
        swatchPalette.setColor(QPalette::Window,
                               UnknownMarkTint(windowPalette.color(QPalette::Base)));
        swatch->setPalette(swatchPalette);
        swatch->setToolTip(tr("The unit's value is not known"));
        swatch->setVisible(!marks.unknown.isEmpty());
    }
    if (auto *unknownText = findChild<QLabel *>(QStringLiteral("UnknownMarkLabel")))
        unknownText->setVisible(!marks.unknown.isEmpty());
    // While nothing is known of the unit on the chosen port, no tint says
    // anything about it; the legend says so in words, never in grey.
    if (auto *unitText = findChild<QLabel *>(QStringLiteral("UnitMarkLabel"))) {
        unitText->setText(!UnitValues() ? tr("differs from the unit (not read yet)")
                          : marks.unknown.isEmpty()
                              ? tr("differs from the unit as last read or sent")
                              : tr("differs from the unit;"));
    }
    setWindowModified(!DifferingControls(settingsImage, document.values).isEmpty());
    ShowChanges();
}

QString TMain::ShownText(int control, const MemoryImage &image) const
{
    const MemoryControl &described = MainWindowMemoryControls().at(control);
    const MemoryControlName &name = described.parsed;
    if (name.isEdit)
        return EditTextForValue(name, RangeValue(image, name.first, name.last));
    auto *list = qobject_cast<const QComboBox *>(memoryControls.value(control));
    if (!list)
        return QString();
    return list->itemText(
        ListItemForValue(name, described.toneList, list->count(), image[name.first]));
}

QString TMain::Caption(int control) const
{
    const MemoryControl &setting = MainWindowMemoryControls().at(control);
    return setting.labelText.isEmpty() ? setting.name : SettingCaption(setting.labelText);
}

bool TMain::ReadUnit(MemoryImage &unit)
{
    if (ComPort->Connected())
        return false;
    const MemoryImage *known = UnitValues();
    MemoryImage read = known ? *known : settingsImage;
    WindowAction action = StartAction(QStringLiteral("diff"));
    const LinkError error = RunPortCycle(
        *ComPort,
        [this, &read] {
            LinkError error = GetSeries();
            if (error == LinkError::None)
                error = ReadSupportedMemories(*ComPort, deviceRevision, read);
            return error;
        },
        PortCycleCursor::Busy);
    action.error = error;
    action.errorText = LinkErrorMessage(error, ComPort->Port(), ComPort->OpenFailure());
    if (error == LinkError::None)
        action.memoriesHeld = MemoriesRead(read, deviceRevision);
    RecordAction(action);
    if (error != LinkError::None)
        return false;
    unit = read;
    UnitValuesRead(read);
    return true;
}

void TMain::CompareClick()
{
    // What is typed in the edit in use counts.
    RunFocusedExitHandler();
    auto *form = findChild<TCompareForm *>(QStringLiteral("CompareForm"));
    if (!form)
        form = new TCompareForm(this);
    form->CompareWithDefaults();
    PlaceBeside(form);
    form->open();
}
