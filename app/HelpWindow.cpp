/*
 * Builds a window around a text browser that shows one local document, with a search field,
 * navigation buttons and a line below for messages. ShowAt is the way in: it restores the saved
 * placement on the first call, shows the window, and has LoadDocument check the file until that
 * has succeeded once. The browser then loads the file through its source URL, so a section is that
 * URL plus a fragment. Clicks on links arrive in FollowLink and searches in Find, and both report
 * through ShowNote. Hiding the window stores its geometry for the next run.
 */
#include "app/HelpWindow.h"

#include "app/Application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace
{

// Read in ShowAt and written in hideEvent; both must use the same key, or the saved placement is
// never found again.
const char *const GEOMETRY_KEY = "helpWindow/geometry";

// The help document is a few tens of kilobytes; anything far larger is not
// ours.
constexpr qint64 MAX_DOCUMENT_SIZE = 4 * 1024 * 1024;

// The error page is set as HTML, so a path or system message containing an angle bracket or
// ampersand must be escaped to appear as written.
QString Escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// Qt::Window makes this a window of its own although it has a parent, and the owner still deletes
// it. The constructor doesn't touch the document; the first ShowAt does.
THelpWindow::THelpWindow(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(tr("%1 Help").arg(ApplicationTitle()));

    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    backButton = new QPushButton(tr("&Back"), this);
    backButton->setObjectName(QStringLiteral("HelpBackButton"));
    backButton->setToolTip(tr("Back (Alt+Left)"));
    forwardButton = new QPushButton(tr("&Forward"), this);
    forwardButton->setObjectName(QStringLiteral("HelpForwardButton"));
    forwardButton->setToolTip(tr("Forward (Alt+Right)"));
    auto *homeButton = new QPushButton(tr("&Home"), this);
    homeButton->setObjectName(QStringLiteral("HelpHomeButton"));
    homeButton->setToolTip(tr("The start of the help (Alt+Home)"));
    auto *findLabel = new QLabel(tr("F&ind:"), this);
    findField = new QLineEdit(this);
    findField->setObjectName(QStringLiteral("HelpFindField"));
    findField->setClearButtonEnabled(true);
    findField->setToolTip(tr("Enter finds the next place, Shift+Enter the one before (Ctrl+F)"));
    findLabel->setBuddy(findField);
    auto *previousButton = new QPushButton(tr("&Previous"), this);
    previousButton->setObjectName(QStringLiteral("HelpFindPreviousButton"));
    previousButton->setToolTip(tr("Shift+F3"));
    auto *nextButton = new QPushButton(tr("&Next"), this);
    nextButton->setObjectName(QStringLiteral("HelpFindNextButton"));
    nextButton->setToolTip(tr("F3"));
    for (QPushButton *button : {backButton, forwardButton, homeButton, previousButton, nextButton})
        button->setAutoDefault(false);
    buttons->addWidget(backButton);
    buttons->addWidget(forwardButton);
    buttons->addWidget(homeButton);
    buttons->addSpacing(12);
    buttons->addWidget(findLabel);
    buttons->addWidget(findField, 1);
    buttons->addWidget(previousButton);
    buttons->addWidget(nextButton);
    layout->addLayout(buttons);

    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("HelpBrowser"));
    browser->setAccessibleName(tr("Help"));
    // A caret the keys move: a screen reader reads the help line by line.
    browser->setTextInteractionFlags(browser->textInteractionFlags() |
                                     Qt::TextSelectableByKeyboard);
    // Links are followed here only within the document; see FollowLink.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    // The document sets its own dark text and light boxes: it is shown on
    // light paper whatever the desktop's palette.
    QPalette paper = browser->palette();
    paper.setColor(QPalette::Base, Qt::white);
    paper.setColor(QPalette::Text, Qt::black);
    paper.setColor(QPalette::Link, QColor(0x00, 0x4e, 0xa6));
    browser->setPalette(paper);
    layout->addWidget(browser, 1);

    note = new QLabel(this);
    note->setObjectName(QStringLiteral("HelpNote"));
    // Notes quote search text and link targets; as plain text, nothing in them is taken for
    // formatting.
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->hide();
    layout->addWidget(note);

    setTabOrder(backButton, forwardButton);
    setTabOrder(forwardButton, homeButton);
    setTabOrder(homeButton, findField);
    setTabOrder(findField, previousButton);
    setTabOrder(previousButton, nextButton);
    setTabOrder(nextButton, browser);

    connect(backButton, &QPushButton::clicked, browser, &QTextBrowser::backward);
    connect(forwardButton, &QPushButton::clicked, browser, &QTextBrowser::forward);
    connect(homeButton, &QPushButton::clicked, this, [this] { ShowAt(QString()); });
    connect(browser, &QTextBrowser::backwardAvailable, backButton, &QPushButton::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, forwardButton, &QPushButton::setEnabled);
    connect(browser, &QTextBrowser::anchorClicked, this, &THelpWindow::FollowLink);
    connect(nextButton, &QPushButton::clicked, this, &THelpWindow::FindNext);
    connect(previousButton, &QPushButton::clicked, this, &THelpWindow::FindPrevious);
    // textEdited fires on the user's typing but not on setText, and clears a search result that no
    // longer matches the field.
    connect(findField, &QLineEdit::textEdited, this, [this] { ShowNote(QString()); });
    findField->installEventFilter(this);
    // The browser signals a change in its history only once there is one, so both buttons start
    // disabled and follow the signals from then on.
    backButton->setEnabled(false);
    forwardButton->setEnabled(false);

    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &THelpWindow::StartFind);
    auto *next = new QShortcut(QKeySequence::FindNext, this);
    connect(next, &QShortcut::activated, this, &THelpWindow::FindNext);
    auto *previous = new QShortcut(QKeySequence::FindPrevious, this);
    connect(previous, &QShortcut::activated, this, &THelpWindow::FindPrevious);
    auto *back = new QShortcut(QKeySequence::Back, this);
    connect(back, &QShortcut::activated, browser, &QTextBrowser::backward);
    auto *forward = new QShortcut(QKeySequence::Forward, this);
    connect(forward, &QShortcut::activated, browser, &QTextBrowser::forward);
    auto *home = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Home), this);
    connect(home, &QShortcut::activated, this, [this] { ShowAt(QString()); });
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    // A sensible first size: a column of text, within the screen.
    QSize size(760, 640);
    if (const QScreen *shownOn = owner ? owner->screen() : QApplication::primaryScreen())
        size = size.boundedTo(shownOn->availableGeometry().size() * 9 / 10);
    // Width and height are limited separately: with 800 x 600 available the limit is 720 x 540,
    // and the window gets that; with 1920 x 1080 it is 1728 x 972, and 760 x 640 stays. A saved
    // geometry restored in ShowAt replaces this size.
    resize(size);
}

// Checks that the document can be opened and is of acceptable size, but keeps none of its content;
// the browser reads it when ShowAt sets the source. An empty reason means that the checks passed.
// On failure the browser shows the reason, and documentRead stays false so that the next ShowAt
// tries again.
bool THelpWindow::LoadDocument()
{
    const QString path = HelpDocumentPath();
    QFile file(path);
    QString reason;
    if (!QFileInfo(path).isFile())
        reason = tr("The file does not exist.");
    else if (!file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    else if (file.size() > MAX_DOCUMENT_SIZE)
        reason = tr("The file is too large to be the help.");
    if (!reason.isEmpty()) {
        document = QUrl();
        documentRead = false;
        browser->clearHistory();
        // Both values go into one arg call, which replaces them in a single pass: a path that
        // itself contains %2 is not filled in with the reason.
        browser->setHtml(tr("<h2>The help cannot be shown</h2>"
                            "<p>The help document <code>%1</code> cannot be read: %2</p>"
                            "<p>Reinstall the program to restore it.</p>")
                             .arg(Escaped(QDir::toNativeSeparators(path)), Escaped(reason)));
        return false;
    }
    // Kept absolute and without a fragment, because FollowLink compares it with link targets whose
    // fragment has been removed.
    document = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    documentRead = true;
    return true;
}

void THelpWindow::ShowAt(const QString &anchor)
{
    // Only the first call restores the saved placement; later calls leave the window where the
    // user has moved it.
    if (!placed) {
        placed = true;
        const QByteArray geometry =
            OpenProgramSettings()->value(QString::fromLatin1(GEOMETRY_KEY)).toByteArray();
        if (!geometry.isEmpty())
            restoreGeometry(geometry);
    }
    ShowNote(QString());
    // Shown first: the document is laid out at the window's width before it
    // scrolls to the section.
    show();
    raise();
    activateWindow();
    if (documentRead || LoadDocument()) {
        QUrl target = document;
        if (!anchor.isEmpty())
            target.setFragment(anchor);
        // When the target is already the current source, the user may have scrolled away from it,
        // so the view is scrolled back directly.
        if (browser->source() != target)
            browser->setSource(target);
        else if (anchor.isEmpty())
            browser->verticalScrollBar()->setValue(0);
        else
            browser->scrollToAnchor(anchor);
    }
    // Also done after a failed load, so that the keys act on the error page.
    browser->setFocus();
}

void THelpWindow::StartFind()
{
    findField->setFocus(Qt::ShortcutFocusReason);
    // Typing then replaces the previous search text.
    findField->selectAll();
}

bool THelpWindow::FindNext()
{
    return Find(false);
}

bool THelpWindow::FindPrevious()
{
    return Find(true);
}

bool THelpWindow::Find(bool backward)
{
    const QString text = findField->text();
    // With nothing to look for, the user is taken to the field instead of being told of a failed
    // search.
    if (text.isEmpty()) {
        StartFind();
        return false;
    }
    // No case flag is set, so upper and lower case match each other.
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    bool found = browser->find(text, flags);
    if (!found) {
        // Around from the other end.
        QTextCursor cursor = browser->textCursor();
        // A forward search restarts at the start, a backward one at the end. If the second search
        // fails too, the caret stays there and the earlier selection is gone.
        cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        browser->setTextCursor(cursor);
        found = browser->find(text, flags);
    }
    ShowNote(found ? QString() : tr("\"%1\" is not in the help.").arg(text));
    return found;
}

void THelpWindow::FollowLink(const QUrl &link)
{
    // A link holding only a fragment, such as #setting-004, becomes the full document URL with
    // that fragment, which the comparison below needs.
    const QUrl target = browser->source().resolved(link);
    // Within the document: followed here, with back and forward.
    if (documentRead && target.adjusted(QUrl::RemoveFragment) == document) {
        ShowNote(QString());
        browser->setSource(target);
        return;
    }
    // A web page opens in the desktop's browser, as the user asked by the
    // click; other files and schemes are named, not opened.
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto")) {
        // If the desktop can't open the address, control falls through to the note, so the user
        // still sees where the link leads.
        if (QDesktopServices::openUrl(target))
            return;
    }
    ShowNote(tr("This link leads out of the help: %1")
                 .arg(target.toDisplayString(QUrl::PreferLocalFile)));
}

void THelpWindow::ShowNote(const QString &text)
{
    note->setText(text);
    // An empty text hides the label, which gives its room back to the browser.
    note->setVisible(!text.isEmpty());
}

QString THelpWindow::Note() const
{
    return note->text();
}

void THelpWindow::hideEvent(QHideEvent *event)
{
    // Saved on hiding rather than on destruction, so closing with Escape stores it as well.
    OpenProgramSettings()->setValue(QString::fromLatin1(GEOMETRY_KEY), saveGeometry());
    QWidget::hideEvent(event);
}

bool THelpWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == findField && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift turns the search backward. Returning true keeps the key from reaching the
            // field; Key_Enter is the one on the keypad.
            Find(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
