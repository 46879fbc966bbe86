/*
 * Lists the settings that match the typed text and takes the main window to the one chosen. Each
 * change of the text runs ShowMatches, which rebuilds the list and puts its first row in use. The
 * event filter on the text field hands the arrow and page keys to the list and turns Enter into
 * ChooseCurrent, so the whole search works without leaving the text.
 */
#include "app/FindSettingForm.h"

#include "app/MainForm.h"
#include "model/ControlNames.h"
#include "model/MemoryControls.h"
#include "model/SettingSearch.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

enum Column { SettingColumn, PageColumn, MemoryColumn };

} // namespace

TFindSettingForm::TFindSettingForm(TMain *window) : QDialog(window), window(window)
{
    setObjectName(QStringLiteral("FindSettingForm"));
    setWindowTitle(tr("Find Setting"));
    setModal(false);

    auto *layout = new QVBoxLayout(this);
    auto *prompt = new QLabel(tr("&Caption or memory number:"), this);
    layout->addWidget(prompt);
    text = new QLineEdit(this);
    text->setObjectName(QStringLiteral("FindSettingEdit"));
    text->setPlaceholderText(tr("e.g. Baud or 004"));
    text->setClearButtonEnabled(true);
    prompt->setBuddy(text);
    // Without this filter the keys would go to the text field alone, as it holds the focus.
    text->installEventFilter(this);
    layout->addWidget(text);

    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("FindSettingList"));
    list->setAccessibleName(tr("Matching settings"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels({tr("Setting"), tr("Page"), tr("Memory")});
    list->header()->setStretchLastSection(true);
    list->header()->setSectionResizeMode(SettingColumn, QHeaderView::ResizeToContents);
    list->header()->setSectionResizeMode(PageColumn, QHeaderView::ResizeToContents);
    // The text keeps the focus; Tab still reaches the list.
    list->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(list, 1);
    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("FindSettingSummary"));
    summary->setWordWrap(true);
    // It repeats what was typed: as it is, never markup.
    summary->setTextFormat(Qt::PlainText);
    layout->addWidget(summary);

    connect(text, &QLineEdit::textChanged, this, &TFindSettingForm::ShowMatches);
    connect(list, &QTreeWidget::itemActivated, this, &TFindSettingForm::ChooseCurrent);
    // Esc gives the keyboard back to the main window.
    connect(this, &QDialog::rejected, window, [window] { window->activateWindow(); });

    resize(460, 300);
    // Run once by hand, since textChanged does not come until something is typed; it also hides
    // the empty summary.
    ShowMatches();
}

void TFindSettingForm::ShowMatches()
{
    list->clear();
    // The control's index is stored with the row, as a row's position changes with every search.
    for (int control : MatchingSettings(text->text())) {
        auto *row = new QTreeWidgetItem(list);
        row->setText(SettingColumn, window->Caption(control));
        row->setText(PageColumn, window->PageCaption(window->PageOfControl(control)));
        row->setText(MemoryColumn, MemoryKey(MainWindowMemoryControls().at(control).name));
        row->setData(SettingColumn, Qt::UserRole, control);
    }
    // With a row always in use while there are matches, Enter works straight after typing.
    if (list->topLevelItemCount() > 0)
        list->setCurrentItem(list->topLevelItem(0));
    const QString typed = text->text().trimmed();
    // An empty or blank text never counts as a failed search, even if the list is empty.
    const bool none = !typed.isEmpty() && list->topLevelItemCount() == 0;
    summary->setText(none ? tr("No setting matches \"%1\".").arg(typed) : QString());
    summary->setVisible(none);
}

void TFindSettingForm::ChooseCurrent()
{
    const QTreeWidgetItem *row = list->currentItem();
    if (!row)
        return;
    // The index is read before the box is hidden and the window moves, so nothing later depends on
    // the row. Hiding keeps the typed text.
    const int control = row->data(SettingColumn, Qt::UserRole).toInt();
    hide();
    window->GoToSetting(control);
}

bool TFindSettingForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == text && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The list gets the key directly, though it lacks the focus; returning true keeps the
            // text field from handling it as well.
            QApplication::sendEvent(list, event);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter is used up here even when the list is empty, so it does not go on to the
            // dialog.
            ChooseCurrent();
            return true;
        default:
            break;
        }
    }
    // Other keys go on as usual: letters, Left, Right, Home and End still edit the text, and Esc
    // closes the box.
    return QDialog::eventFilter(watched, event);
}
