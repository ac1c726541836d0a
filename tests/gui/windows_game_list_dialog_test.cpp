// The game list: the search on every change of the text, the list's order (the same collation
// as the game table's search), picks by arrow key and by mouse, and the game file loaded when
// the main window could not load it. Message boxes are recorded.

#include "core/common/messages.h"
#include "gui/windows/game_list_dialog.h"

#include "core/catalog/data_scramble.h"
#include "core/catalog/game_table.h"
#include "core/common/app_paths.h"
#include "core/common/messages.h"
#include "core/resources/control_ids.h"
#include "core/text/text_codec.h"
#include "gui/framework/list_box_widget.h"
#include "gui/framework/message_box.h"
#include "gui_test_support.h"
#include "support/message_box_recorder.h"
#include "support/process_settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QLineEdit>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ombrix::windows {
namespace {

using framework::ListBoxWidget;
using framework::ShownBox;
using resources::kIdCancel;
using resources::kIdOk;
using Lines = std::vector<std::string>;

constexpr int kResultLeftOpen = 99;
const std::string kData = std::string(OMBRIX_SOURCE_DIR) + "/data/";

catalog::GameList Games()
{
    return {{"CS", "CS反恐精英1.6", "5"}, {"CF", "穿越火线", "4"},   {"LZG", "lower display", "21"},
            {"XJ", "剑网3", "11"},        {"XC", "穿越火线2", "12"}, {"LOL", "英雄联盟", "1"}};
}

// Works in a folder of its own (glist.dat is opened by bare name) and goes back afterwards.
class ScopedCurrentFolder
{
public:
    explicit ScopedCurrentFolder(const std::filesystem::path& folder)
        : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentFolder()
    {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::filesystem::path old_;
};

class GameList : public ::testing::Test
{
protected:
    // The program folder and the build settings go back as they were after each test.
    test::ScopedProcessSettings settings_;

    void SetUp() override
    {
        common::SetAppFolder(kData);
        state.games = Games();
        state.gamesLoaded = true;
    }

    // The window run modally with `steps` (test::RunModal); left open, it ends with
    // kResultLeftOpen.
    static int Run(CGameList& dialog, const std::function<void(CGameList&)>& steps)
    {
        return test::RunModal(dialog, steps, kResultLeftOpen);
    }

    static ListBoxWidget* List(const CGameList& d)
    {
        return d.GetDlgItemAs<ListBoxWidget>(resources::kIdcListGames);
    }
    static QLineEdit* Edit(const CGameList& d)
    {
        return d.GetDlgItemAs<QLineEdit>(resources::kIdcEditSearch);
    }
    static Lines Shown(const CGameList& d)
    {
        Lines lines;
        for (int i = 0; i < List(d)->count(); ++i)
            lines.push_back(List(d)->item(i)->text().toStdString());
        return lines;
    }
    static void Type(CGameList& d, const std::string& text)
    {
        d.SetDlgItemText(resources::kIdcEditSearch, text);
    }
    // A press and release of the left button in the middle of the list's line `row`.
    static void ClickLine(CGameList& d, int row)
    {
        QWidget* viewport = List(d)->viewport();
        const QPoint centre = List(d)->visualItemRect(List(d)->item(row)).center();
        test::Press(viewport, centre);
        test::Release(viewport, centre);
    }

    session::ClientState state;
    test::MessageBoxRecorder recorder;
    std::vector<ShownBox>& boxes = recorder.boxes;
};

// The window list names the caption-less window after the program, not Qt's application name.
TEST_F(GameList, WindowIsNamedAfterTheProgram)
{
    CGameList dialog(state);
    EXPECT_EQ(dialog.windowTitle().toStdString(), common::kClientTitle);
}

TEST_F(GameList, SearchListsMatchesInTheTablesOrder)
{
    struct Case
    {
        const char* typed;
        const char* upper;
        Lines lines;
    };
    const Case cases[] = {
        {"", "", {}},
        // Lower-case Latin is upper-cased; CS matches by short and by display name.
        {"c", "C", {"CS反恐精英1.6", "CS反恐精英1.6", "穿越火线"}},
        {"cs", "CS", {"CS反恐精英1.6", "CS反恐精英1.6"}},
        {"CS", "CS", {"CS反恐精英1.6", "CS反恐精英1.6"}},
        // Display names compare as stored: lower-case Latin is never found by them.
        {"lower", "LOWER", {}},
        {"l", "L", {"lower display", "英雄联盟"}},
        // Chinese by its reading: chuan before jian (剑 comes first by code point).
        {"x", "X", {"穿越火线2", "剑网3"}},
        {"英雄", "英雄", {"英雄联盟"}},
        {"q", "Q", {}},
    };
    CGameList dialog(state);
    dialog.Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(dialog, c.typed);
        EXPECT_EQ(dialog.SearchText(), c.upper);
        EXPECT_EQ(Shown(dialog), c.lines);
        EXPECT_EQ(Shown(dialog), catalog::SearchGames(state.games, c.typed));
        // The first line is selected, which is no pick.
        EXPECT_EQ(List(dialog)->currentRow(), c.lines.empty() ? -1 : 0);
        EXPECT_EQ(dialog.ChosenName(), "");
    }
    // Deleting the whole text empties the list.
    Type(dialog, "c");
    Type(dialog, "");
    EXPECT_TRUE(Shown(dialog).empty());
}

TEST_F(GameList, TypedKeysSearchAsTheyComeIn)
{
    CGameList dialog(state);
    const int result = Run(dialog, [&](CGameList& d) {
        Edit(d)->setFocus();
        test::Key(Edit(d), Qt::Key_C, QStringLiteral("c"));
        EXPECT_EQ(Shown(d), (Lines{"CS反恐精英1.6", "CS反恐精英1.6", "穿越火线"}));
        test::Key(Edit(d), Qt::Key_F, QStringLiteral("f"));
        EXPECT_EQ(Shown(d), (Lines{"穿越火线"}));
        // Return and Escape do not end the window.
        test::Key(Edit(d), Qt::Key_Return);
        test::Key(Edit(d), Qt::Key_Escape);
    });
    EXPECT_EQ(result, kResultLeftOpen);
    EXPECT_EQ(dialog.SearchText(), "CF");
}

TEST_F(GameList, PickByArrowKeyOrMouseEndsWithTheName)
{
    enum class Action
    {
        Down,
        Up,
        ClickSecond,
        ClickFirst,
        Close
    };
    struct Case
    {
        const char* name;
        Action action;
        int result;
        const char* chosen;
    };
    const Case cases[] = {
        {"arrow down", Action::Down, kIdOk, "剑网3"},
        {"arrow up on the first line", Action::Up, kResultLeftOpen, ""},
        {"mouse on the second line", Action::ClickSecond, kIdOk, "剑网3"},
        {"mouse on the line already selected", Action::ClickFirst, kIdOk, "穿越火线2"},
        {"close button", Action::Close, kIdCancel, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGameList dialog(state);
        const int result = Run(dialog, [&](CGameList& d) {
            Type(d, "x");
            ASSERT_EQ(Shown(d), (Lines{"穿越火线2", "剑网3"}));
            switch (c.action) {
                case Action::Down:
                    List(d)->setFocus();
                    test::Key(List(d), Qt::Key_Down);
                    break;
                case Action::Up:
                    List(d)->setFocus();
                    test::Key(List(d), Qt::Key_Up);
                    break;
                case Action::ClickSecond:
                    ClickLine(d, 1);
                    break;
                case Action::ClickFirst:
                    ClickLine(d, 0);
                    break;
                case Action::Close:
                    d.GetDlgItemAs<QAbstractButton>(resources::kIdcButtonGclose)->click();
                    break;
            }
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dialog.ChosenName(), c.chosen);
    }
}

// The main window could not load glist.dat: the game list tries again when it opens.
TEST_F(GameList, LoadsTheGameFileWhenTheMainWindowCouldNot)
{
    test::TempDir folder;
    const ScopedCurrentFolder inFolder(folder.path());
    state.games.clear();
    state.gamesLoaded = false;

    {
        CGameList missing(state);
        missing.Create();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "程序文件加载错误请重新下载程序！\n");
        EXPECT_FALSE(state.gamesLoaded);
        Type(missing, "c");
        EXPECT_TRUE(Shown(missing).empty());
    }

    boxes.clear();
    folder.Write("glist.dat",
                 catalog::XorWithKey(platform::Utf8ToAnsi("CF,穿越火线,FPS,4,JX3,剑网3,MMO,11,")));
    CGameList loaded(state);
    loaded.Create();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(state.gamesLoaded);
    Type(loaded, "j");
    EXPECT_EQ(Shown(loaded), (Lines{"剑网3"}));

    // Once loaded, the file is not read again.
    std::filesystem::remove(folder.path() / "glist.dat");
    CGameList again(state);
    again.Create();
    EXPECT_TRUE(boxes.empty());
    Type(again, "c");
    EXPECT_EQ(Shown(again), (Lines{"穿越火线"}));
}

// The box sorts what it is given by itself, in the same order as the search.
TEST(GameListBox, SortsLinesInTheSearchOrder)
{
    ListBoxWidget box;
    box.setSortingEnabled(true);
    const Lines added = {"英雄联盟", "剑网3", "Counter", "穿越火线", "CS", "cs", "剑网3"};
    for (const std::string& line : added) box.AddString(QString::fromStdString(line));
    Lines shown;
    for (int i = 0; i < box.count(); ++i) shown.push_back(box.item(i)->text().toStdString());
    EXPECT_EQ(shown, (Lines{"Counter", "cs", "CS", "穿越火线", "剑网3", "剑网3", "英雄联盟"}));

    ListBoxWidget unsorted;
    for (const std::string& line : added) unsorted.AddString(QString::fromStdString(line));
    EXPECT_EQ(unsorted.item(0)->text(), QStringLiteral("英雄联盟"));
}

}  // namespace
}  // namespace ombrix::windows
