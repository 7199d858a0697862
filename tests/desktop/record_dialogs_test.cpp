// The search page's note and properties dialogs and the About window, as the
// main window keeps them.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <filesystem>
#include <fstream>
#include <string>

#include "about_form.h"
#include "core/config/version.h"
#include "core/state/core_state.h"
#include "desktop_fixture.h"
#include "edit_call_comment_form.h"
#include "qt_text.h"
#include "record_property_form.h"

namespace kelvane::desktop::testing {
namespace {

namespace fs = std::filesystem;

// The dialogs belong to the main window, which hands out the same object on each call. A test can
// hold a reference across showings, but what one case sets is still there in the next.
class RecordDialogsTest : public DesktopTest {
 protected:
  RecordDialogsTest() {
    window_ = MakeWindow();
    window_->show();
  }
  // Runs while window_ is still alive; the member is destroyed only after this body.
  ~RecordDialogsTest() override { Leave(*window_); }

  std::unique_ptr<MainWindow> window_;
};

// Serves the note dialog and the properties dialog alike, as both name their memo memoComment.
QPlainTextEdit& Memo(QWidget& form) {
  return *Find<QPlainTextEdit>(form, "memoComment");
}

// Characters, a surrogate pair counting once.
qsizetype Chars(const QString& text) {
  return static_cast<qsizetype>(text.toUcs4().size());
}

// ---- the note dialog

TEST_F(RecordDialogsTest, TheNoteIsShownAndStoredWithoutSurroundingBlanks) {
  struct Case {
    const char* what;
    QString note;
    QString typed;  // appended to the memo's text
    bool ok;
    QString shown;  // in the memo when it opens
    QString result;
  };
  // The second case strips control characters, not just blanks, from both ends and keeps the text
  // between. After Cancel, Note gives back the original with its blanks, though the memo showed it
  // trimmed: " old " is shown as "old" and returned as " old ".
  const Case cases[] = {
      {"blanks and line breaks only", QStringLiteral(" \r\n\t \n"), {}, true, {}, {}},
      {"control characters off both ends",
       QStringLiteral("\x01\n 录音 note \t\x1f"),
       {},
       true,
       QStringLiteral("录音 note"),
       QStringLiteral("录音 note")},
      {"typed text trimmed on OK", QStringLiteral("a"), QStringLiteral(" b  "), true,
       QStringLiteral("a"), QStringLiteral("a b")},
      {"Cancel after typing", QStringLiteral(" old "), QStringLiteral(" new"), false,
       QStringLiteral("old"), QStringLiteral(" old ")},
  };
  TEditCallLogCommentForm& dialog = window_->EditCallLogComment();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialog.SetNote(c.note);
    QString shown;
    bool focused = false;
    // Set up before Run, which returns only after the dialog is closed; the callback does the
    // typing and the click that closes it. The memo's text is copied out here and checked after
    // Run.
    WhenShown(dialog, [&] {
      QPlainTextEdit& memo = Memo(dialog);
      shown = memo.toPlainText();
      focused = dialog.focusWidget() == &memo;
      memo.moveCursor(QTextCursor::End);
      QTest::keyClicks(&memo, c.typed);
      Find<QPushButton>(dialog, c.ok ? "btnSure" : "btnCancel")->click();
    });
    EXPECT_EQ(dialog.Run(), c.ok);
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(focused);
    EXPECT_EQ(dialog.Note(), c.result);
  }
}

// The memo holds 200 characters; what is typed or pasted past them is
// dropped where it went in, and the text already there stays.
TEST_F(RecordDialogsTest, TheNoteMemoHoldsTwoHundredCharacters) {
  const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
  const QString full = QString(200, QChar(0x5F55));  // 录
  struct Case {
    const char* what;
    QString before;
    int cursor;  // in the text before; -1 the end
    QString typed;
    QString pasted;
    QString after;
  };
  // The paste case has 190 characters and room for 10, so the first 10 of the 20 pasted go in at
  // position 5: 5 + 10 + 185 = 200. In the last case 198 characters and two emoji make 200,
  // although the text is 202 UTF-16 units long, and the third emoji is dropped whole.
  const Case cases[] = {
      {"exactly 200 fit",
       QString(199, u'a'),
       -1,
       QStringLiteral("b"),
       {},
       QString(199, u'a') + u'b'},
      {"typing at the end of 200", full, -1, QStringLiteral("xyz"), {}, full},
      {"typing in the middle of 200", full, 100, QStringLiteral("x"), {}, full},
      {"a paste is cut to what fits",
       QString(190, u'a'),
       5,
       {},
       QString(20, u'p'),
       QString(5, u'a') + QString(10, u'p') + QString(185, u'a')},
      {"a pair counts as one character",
       QString(198, u'a'),
       -1,
       {},
       emoji + emoji + emoji,
       QString(198, u'a') + emoji + emoji},
  };
  TEditCallLogCommentForm& dialog = window_->EditCallLogComment();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialog.SetNote(c.before);
    QString after;
    WhenShown(dialog, [&] {
      QPlainTextEdit& memo = Memo(dialog);
      QTextCursor cursor = memo.textCursor();
      // Cursor positions count UTF-16 units, as does size(), so -1 lands at the end.
      cursor.setPosition(c.cursor < 0 ? static_cast<int>(memo.toPlainText().size()) : c.cursor);
      memo.setTextCursor(cursor);
      QTest::keyClicks(&memo, c.typed);
      if (!c.pasted.isEmpty()) {
        QGuiApplication::clipboard()->setText(c.pasted);
        memo.paste();
      }
      after = memo.toPlainText();
      Find<QPushButton>(dialog, "btnSure")->click();
    });
    ASSERT_TRUE(dialog.Run());
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(Chars(dialog.Note()), Chars(c.after));
  }
}

// ---- the properties dialog

class RecordPropertiesTest : public RecordDialogsTest {
 protected:
  // Relative to the data folder, as a record stores it; Recording gives the full path.
  static constexpr const char* kStored = "2024/05/06/line1_0001.wav";

  RecordPropertiesTest() {
    record_.ID = 7;
    record_.LineID = "Line 1";
    record_.AgentID = "8001";
    record_.AgentName = "Lin";
    record_.StartDate = "2024-05-06";
    record_.StartTime = "07:08:09";
    record_.DuringTime = "00:01:30";
    record_.CallerID = "5550100";
    record_.CallerName = "Wu";
    record_.DTMF = "12#";
    record_.CNote = "call back";
    record_.WaveFilePath = kStored;
    record_.CallType = core::call_type::kIncoming;
  }

  fs::path Recording() const { return state_->DefaultDataDir / kStored; }
  // The file is created empty and then set to its length, so a 5 GB recording needs no 5 GB of
  // writing. The parent folders have to exist before ofstream can create it.
  void WriteRecording(std::uintmax_t bytes) const {
    fs::create_directories(Recording().parent_path());
    std::ofstream(Recording()).close();
    fs::resize_file(Recording(), bytes);
  }

  // Shows the record and returns what the dialog showed.
  void Show(const core::ACallLogInfo& record) {
    // Labels keep their text when the dialog is hidden, so Value, Path and HasPicture can read it
    // afterwards.
    TRecLogPropertyForm& dialog = window_->RecLogProperty();
    dialog.SetRecord(record, texts_);
    dialog.show();
    dialog.hide();
  }
  QString Value(const char* name) { return Find<QLabel>(window_->RecLogProperty(), name)->text(); }
  QString Path() { return Find<QLineEdit>(window_->RecLogProperty(), "editFilePath")->text(); }
  bool HasPicture() {
    return !Find<QLabel>(window_->RecLogProperty(), "RzGlyphStatusCallType")->pixmap().isNull();
  }

  core::ACallLogInfo record_;
  // Given in the order incoming, outgoing, missed, undetermined, outgoing unanswered. The tests
  // expect "?" also for empty names and numbers and for the size of a recording that is not on
  // disk.
  const CallTypeTexts texts_{QStringLiteral("IN"), QStringLiteral("OUT"), QStringLiteral("MISSED"),
                             QStringLiteral("?"), QStringLiteral("OUT-NA")};
};

TEST_F(RecordPropertiesTest, EveryFieldOfTheRecordIsShown) {
  WriteRecording(2048);
  Show(record_);
  TRecLogPropertyForm& dialog = window_->RecLogProperty();
  EXPECT_EQ(Value("labelCallTypeValue"), QStringLiteral("IN"));
  EXPECT_TRUE(HasPicture());
  EXPECT_EQ(Value("labelLineIDValue"), QStringLiteral("Line 1"));
  EXPECT_EQ(Value("labelAgentIDValue"), QStringLiteral("8001"));
  EXPECT_EQ(Value("labelAgentNameValue"), QStringLiteral("Lin"));
  EXPECT_EQ(Value("labelStartTimeValue"), QStringLiteral("2024-05-06  07:08:09"));
  EXPECT_EQ(Value("labelDurationValue"), QStringLiteral("00:01:30"));
  EXPECT_EQ(Value("labelCallerIDValue"), QStringLiteral("5550100"));
  EXPECT_EQ(Value("labelCallerNameValue"), QStringLiteral("Wu"));
  EXPECT_EQ(Value("labelDtmfValue"), QStringLiteral("12#"));
  EXPECT_EQ(Memo(dialog).toPlainText(), QStringLiteral("call back"));
  EXPECT_TRUE(Memo(dialog).isReadOnly());
  EXPECT_EQ(Path(), ToQString(Recording().string()));
  EXPECT_TRUE(Find<QLineEdit>(dialog, "editFilePath")->isReadOnly());
  EXPECT_EQ(Value("labelFileSizeValue"), QStringLiteral("2 KB"));

  // Empty names and numbers read as unknown; empty keys stay empty.
  core::ACallLogInfo blank = record_;
  blank.AgentID.clear();
  blank.AgentName.clear();
  blank.CallerID.clear();
  blank.CallerName.clear();
  blank.DTMF.clear();
  Show(blank);
  for (const char* name :
       {"labelAgentIDValue", "labelAgentNameValue", "labelCallerIDValue", "labelCallerNameValue"})
    EXPECT_EQ(Value(name), QStringLiteral("?")) << name;
  EXPECT_EQ(Value("labelDtmfValue"), QString());

  // A record without an ID leaves the fields as they were.
  core::ACallLogInfo none;
  none.ID = -1;
  // OUT would appear if this record were taken; the fields keep what the blank record left.
  none.CallType = core::call_type::kOutgoing;
  Show(none);
  EXPECT_EQ(Value("labelCallTypeValue"), QStringLiteral("IN"));
  EXPECT_EQ(Value("labelLineIDValue"), QStringLiteral("Line 1"));
}

TEST_F(RecordPropertiesTest, TheDirectionAndTheRecordingDependOnTheCallType) {
  struct Case {
    const char* what;
    int call_type;
    std::intmax_t bytes;  // the recording's size; -1 none on disk
    const char* type_text;
    bool picture;
    bool stored_path;  // the stored path instead of the full one; "" when empty
    const char* size;
  };
  // Sizes are whole kilobytes, rounded down: 1023 bytes give 0 KB, and 5 * 2^30 bytes give 5242880
  // KB, a length that does not fit in 32 bits. A missed or unanswered call shows neither path nor
  // size even when a file with its name exists. An undetermined call shows both but has no
  // picture.
  const Case cases[] = {
      {"outbound, 1023 bytes", core::call_type::kOutgoing, 1023, "OUT", true, false, "0 KB"},
      {"inbound, above 4 GB", core::call_type::kIncoming, 5LL << 30, "IN", true, false,
       "5242880 KB"},
      {"missed with a file of its name", core::call_type::kMissed, 2048, "MISSED", true, false, ""},
      {"outbound not answered with a file", core::call_type::kOutgoingUnanswered, 2048, "OUT-NA",
       true, false, ""},
      {"recording no longer on disk", core::call_type::kIncoming, -1, "IN", true, true, "?"},
      {"direction not determined", core::call_type::kUndetermined, 2048, "?", false, false, "2 KB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A file left by the case before would make the -1 case find a recording.
    fs::remove(Recording());
    if (c.bytes >= 0) WriteRecording(static_cast<std::uintmax_t>(c.bytes));
    core::ACallLogInfo record = record_;
    record.CallType = c.call_type;
    Show(record);
    EXPECT_EQ(Value("labelCallTypeValue"), QString::fromUtf8(c.type_text));
    EXPECT_EQ(HasPicture(), c.picture);
    // An empty size marks the cases with no recording to show; there the path has to be empty too.
    // Otherwise the full path is expected while the file exists, and the stored one when it does
    // not.
    const bool no_recording = *c.size == '\0';
    const QString path = no_recording    ? QString()
                         : c.stored_path ? QString::fromUtf8(kStored)
                                         : ToQString(Recording().string());
    EXPECT_EQ(Path(), path);
    EXPECT_EQ(Value("labelFileSizeValue"), QString::fromUtf8(c.size));
  }
}

// ---- About

TEST_F(RecordDialogsTest, AboutShowsTheBuiltInPictureUnlessTheSystemFolderHasALogo) {
  TAboutForm& about = window_->About();
  auto* image = Find<QLabel>(about, "Image1");
  about.show();
  const QImage built_in = image->pixmap().toImage();
  about.hide();
  EXPECT_EQ(built_in.size(), QSize(64, 64));

  // 40 by 30 differs from the built-in 64 by 64, so the size tells which picture is shown.
  QImage logo(40, 30, QImage::Format_RGB32);
  logo.fill(Qt::red);
  fs::create_directories(home_.path() / "System");
  ASSERT_TRUE(
      logo.save(ToQString((home_.path() / "System" / "software_logo.jpg").string()), "JPG"));
  // Showing the window again is enough to pick up the new logo; the window is not rebuilt.
  about.show();
  EXPECT_EQ(image->pixmap().size(), QSize(40, 30));
  about.hide();
}

TEST_F(RecordDialogsTest, AboutDropsOneEmptyFirstLineOfTheNotice) {
  struct Case {
    QString notice;
    QString shown;
  };
  // Only one leading line break goes, so two leave one, and an empty line further down stays.
  const Case cases[] = {
      {QStringLiteral("\nA\nB"), QStringLiteral("A\nB")},
      {QStringLiteral("\n\nA"), QStringLiteral("\nA")},
      {QStringLiteral("A\n\nB"), QStringLiteral("A\n\nB")},
  };
  TAboutForm& about = window_->About();
  auto* notice = Find<QPlainTextEdit>(about, "memoCopyright");
  // Read before the loop replaces the notice: the text the window starts with must not begin with
  // an empty line.
  EXPECT_FALSE(notice->toPlainText().split(u'\n').first().isEmpty());
  for (const Case& c : cases) {
    notice->setPlainText(c.notice);
    about.show();
    about.hide();
    EXPECT_EQ(notice->toPlainText(), c.shown);
  }
}

TEST_F(RecordDialogsTest, AboutLinksTheWebSiteTextAndHidesAnEmptyOne) {
  TAboutForm& about = window_->About();
  auto* link = Find<QLabel>(about, "URLLabelWebsite");
  state_->Texts.update([](core::MessageTexts& t) {
    t[core::TextId::WebCompanyWebSite] = "https://recorders.kelvane.net/a?b=1&c=2";
    t[core::TextId::WebCompanyWebSiteName] = "Kelvane & Co";
  });
  about.show();
  // isVisible is false for a child of a hidden window, so the check has to stand between show and
  // hide.
  EXPECT_TRUE(link->isVisible());
  // The label holds rich text, so an ampersand has to be escaped in the address as well as in the
  // name.
  EXPECT_EQ(link->text(), QStringLiteral("<a href=\"https://recorders.kelvane.net/a?b=1&amp;c=2\">"
                                         "Kelvane &amp; Co</a>"));
  about.hide();

  // A placeholder address (the built-in one) is no link to the maker.
  state_->Texts.update(
      [](core::MessageTexts& t) { t[core::TextId::WebCompanyWebSite] = "https://www.example.com/"; });
  about.show();
  EXPECT_FALSE(link->isVisible());
  about.hide();

  // An empty address hides the link although the company name set above is still there.
  state_->Texts.update([](core::MessageTexts& t) { t[core::TextId::WebCompanyWebSite] = ""; });
  about.show();
  EXPECT_FALSE(link->isVisible());
  about.hide();
}

TEST_F(RecordDialogsTest, TheHelpMenuShowsAboutModally) {
  TAboutForm& about = window_->About();
  bool modal = false;
  // Set up before trigger, which does not return until the modal window is closed; the click on
  // btnClose ends it.
  WhenShown(about, [&] {
    modal = about.isModal();
    Find<QPushButton>(about, "btnClose")->click();
  });
  Find<QAction>(*window_, "NodeAbout")->trigger();
  EXPECT_TRUE(modal);
  EXPECT_FALSE(about.isVisible());
}

// ---- languages

TEST_F(RecordDialogsTest, TheDialogsTakeTheLanguageTexts) {
  window_->ApplyLanguage(QStringLiteral("English"));
  EXPECT_EQ(window_->EditCallLogComment().windowTitle(), QStringLiteral("Call record note"));
  EXPECT_EQ(Find<QPushButton>(window_->EditCallLogComment(), "btnSure")->text(),
            QStringLiteral("OK"));
  TRecLogPropertyForm& properties = window_->RecLogProperty();
  EXPECT_EQ(Find<QLabel>(properties, "labelDtmf")->text(), QStringLiteral("Keys pressed:"));
  auto* pages = Find<QTabWidget>(properties, "pageControl");
  EXPECT_EQ(pages->tabText(0), QStringLiteral("General"));
  TAboutForm& about = window_->About();
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
  // The version is the project's; nothing configures a phone number or the
  // maker's site, so neither shows.
  const auto shown_info = [this, &about] {
    QString info;
    // Starts as true, so the EXPECT_FALSE below can pass only if the callback has set it. The
    // callback reads the texts while the window is visible and then closes it with accept, which
    // lets exec return.
    bool link = true;
    WhenShown(about, [&] {
      info = Find<QPlainTextEdit>(about, "memoInfo")->toPlainText();
      link = Find<QLabel>(about, "URLLabelWebsite")->isVisible();
      about.accept();
    });
    window_->About().exec();
    EXPECT_FALSE(link);
    return info;
  };
  const QString version = QLatin1String(core::kProgramVersion);
  // The whole text is compared, so a line for anything but the version would fail.
  EXPECT_EQ(shown_info(), QStringLiteral("Version:  ") + version);
  EXPECT_EQ(Find<QPlainTextEdit>(about, "memoCopyright")->document()->blockCount(), 3);

  // The dialogs exist by now, so this checks that a second language reaches them in place; pages
  // still points to the same widget.
  window_->ApplyLanguage(QStringLiteral("简体中文"));
  EXPECT_EQ(pages->tabText(0), QStringLiteral("常规"));
  EXPECT_EQ(shown_info(), QStringLiteral("版本:  ") + version);
}

}  // namespace
}  // namespace kelvane::desktop::testing
