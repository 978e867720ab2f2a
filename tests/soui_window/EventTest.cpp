// Events: subscription by id, duplicates, muting, bubbling to the owner and to the
// host's event map with the sender's name and ID.
#include "soui/SouiTestEnv.h"
#include "controls/SButton.h"

using namespace SOUI;
using souitest::SouiTest;

namespace {

struct Counter {
    int calls = 0;
    bool answer = true;
    bool OnEvent(EventArgs*) { ++calls; return answer; }
};

// A host whose event map records what reached it.
class RecordingHost : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    std::vector<std::pair<int, SStringW>> seen;  // (idFrom, nameFrom) of commands
    int byName = 0;
    void OnNamed() { ++byName; }
    bool OnAny(EventArgs* e)
    {
        seen.emplace_back(e->idFrom, e->nameFrom);
        return true;
    }

protected:
    EVENT_MAP_BEGIN()
        EVENT_NAME_COMMAND(L"named", OnNamed)
        if (uCode == EVT_CMD) return OnAny(pEvt);
    EVENT_MAP_END()
};

}  // namespace

TEST(EventSet, SubscribersByIdWithDuplicatesIgnored)
{
    SWindow w;
    Counter a, b;
    EXPECT_TRUE(w.SubscribeEvent(EVT_CMD, &Counter::OnEvent, &a));
    EXPECT_TRUE(w.SubscribeEvent(EVT_CMD, &Counter::OnEvent, &a));  // the same again: kept once
    EXPECT_TRUE(w.SubscribeEvent(EVT_CMD, &Counter::OnEvent, &b));
    EXPECT_FALSE(w.SubscribeEvent(424242, &Counter::OnEvent, &a));   // not an event of the window
    EXPECT_EQ(w.GetEventSet()->subscriberCount(EVT_CMD), 2);
    EventCmd evt(&w);
    w.FireEvent(evt);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(evt.handled, 2);
    // Other ids reach nobody.
    EventSetFocus other(&w);
    w.FireEvent(other);
    EXPECT_EQ(a.calls, 1);
    EXPECT_TRUE(w.UnsubscribeEvent(EVT_CMD, Subscriber(&Counter::OnEvent, &a)));
    EXPECT_FALSE(w.UnsubscribeEvent(EVT_CMD, Subscriber(&Counter::OnEvent, &a)));
    w.FireCommand();
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 2);
    // Lambdas are never taken for duplicates.
    int lambdaCalls = 0;
    auto fn = [&](EventArgs*) { ++lambdaCalls; return true; };
    EXPECT_TRUE(w.SubscribeEvent(EVT_CMD, fn));
    EXPECT_TRUE(w.SubscribeEvent(EVT_CMD, fn));
    w.FireCommand();
    EXPECT_EQ(lambdaCalls, 2);
}

TEST(EventSet, MutedWindowsFireNothingAndBubbleNothing)
{
    SWindow parent;
    auto* child = new SWindow;
    parent.InsertChild(child);
    Counter onChild, onParent;
    child->SubscribeEvent(EVT_CMD, &Counter::OnEvent, &onChild);
    parent.SubscribeEvent(EVT_CMD, &Counter::OnEvent, &onParent);
    onChild.answer = false;  // not handled: it bubbles
    child->FireCommand();
    EXPECT_EQ(onChild.calls, 1);
    EXPECT_EQ(onParent.calls, 1);
    child->GetEventSet()->setMutedState(true);
    child->FireCommand();
    EXPECT_EQ(onChild.calls, 1);
    EXPECT_EQ(onParent.calls, 1);
    child->GetEventSet()->setMutedState(false);
    onChild.answer = true;  // handled: it stops at the child
    child->FireCommand();
    EXPECT_EQ(onChild.calls, 2);
    EXPECT_EQ(onParent.calls, 1);
    // The owner, when set, comes before the parent.
    SWindow owner;
    Counter onOwner;
    owner.SubscribeEvent(EVT_CMD, &Counter::OnEvent, &onOwner);
    child->SetOwner(&owner);
    onChild.answer = false;
    child->FireCommand();
    EXPECT_EQ(onOwner.calls, 1);
    EXPECT_EQ(onParent.calls, 1);
    // State changes are events too, and muting silences them.
    Counter onState;
    child->SubscribeEvent(EVT_STATECHANGED, &Counter::OnEvent, &onState);
    child->ModifyState(WndState_Check, 0);
    EXPECT_EQ(onState.calls, 1);
    child->GetEventSet()->setMutedState(true);
    child->ModifyState(0, WndState_Check);
    EXPECT_EQ(onState.calls, 1);
    EXPECT_FALSE(child->IsChecked());
    child->GetEventSet()->setMutedState(false);
}

TEST_F(SouiTest, EventsBubbleToTheHostWithNameAndId)
{
    AddLayout(L"ev", "<SOUI width=\"200\" height=\"100\"><root>"
                     "<window name=\"panel\" pos=\"0,0,-0,-0\">"
                     "<button name=\"b_id\" id=\"77\" pos=\"0,0,50,30\"/>"
                     "<button name=\"named\" pos=\"60,0,110,30\"/>"
                     "</window></root></SOUI>");
    RecordingHost host(L"LAYOUT:ev");
    ASSERT_TRUE(host.Create(nullptr, 50, 50, 0, 0));
    host.ShowWindow(SW_SHOW);
    Pump();
    host.FindChildByName(L"b_id")->FireCommand();
    ASSERT_EQ(host.seen.size(), 1u);
    EXPECT_EQ(host.seen[0].first, 77);
    EXPECT_EQ(host.seen[0].second, L"b_id");
    host.FindChildByName(L"named")->FireCommand();
    EXPECT_EQ(host.byName, 1);
    EXPECT_EQ(host.seen.size(), 1u);
    // A subscriber on the way that handles the event keeps it from the host.
    Counter onPanel;
    host.FindChildByName(L"panel")->SubscribeEvent(EVT_CMD, &Counter::OnEvent, &onPanel);
    host.FindChildByName(L"b_id")->FireCommand();
    EXPECT_EQ(onPanel.calls, 1);
    EXPECT_EQ(host.seen.size(), 1u);
}

TEST_F(SouiTest, AWindowDestroyedByItsOwnHandlerGetsItsFinalMessageAfterTheHandler)
{
    // A click whose handler closes the host destroys the button inside its own message;
    // its message map still runs after the handler, so the final message (which deletes
    // the window) must wait until the message returns.
    struct Record { int finals = 0; bool finalInsideHandler = false; };
    struct SelfDestroying : SWindow {
        SOUI_CLASS_NAME(SelfDestroying, SWindow, L"selfdestroying")
    public:
        explicit SelfDestroying(Record& r) : record(r) {}
        Record& record;
        bool inHandler = false;
        LRESULT OnUser(UINT, WPARAM, LPARAM) {
            inHandler = true;
            DestroyWindow();
            inHandler = false;
            return 7;
        }
        void OnFinalMessage() override { ++record.finals; record.finalInsideHandler = inHandler; }
        SOUI_MSG_MAP_BEGIN()
            MESSAGE_HANDLER_EX(WM_USER + 7, OnUser)
        SOUI_MSG_MAP_END()
    };
    Record record;
    SWindow parent;
    auto* child = new SelfDestroying(record);
    parent.InsertChild(child);
    BOOL handled = FALSE;
    EXPECT_EQ(child->SendSwndMessage(WM_USER + 7, 0, 0, &handled), 7);
    EXPECT_TRUE(handled);
    EXPECT_EQ(record.finals, 1);
    EXPECT_FALSE(record.finalInsideHandler);
    EXPECT_EQ(parent.GetChildrenCount(), 0);
    delete child;  // its final message kept it alive
}

TEST_F(SouiTest, SendSwndMessageReportsTheHandledFlag)
{
    struct Probe : SWindow {
        SOUI_CLASS_NAME(Probe, SWindow, L"probe")
    public:
        int seen = 0;
        LRESULT OnUser(UINT, WPARAM wp, LPARAM) { ++seen; SetMsgHandled(wp != 0); return 42; }
        SOUI_MSG_MAP_BEGIN()
            MESSAGE_HANDLER_EX(WM_USER + 5, OnUser)
        SOUI_MSG_MAP_END()
    } probe;
    BOOL handled = FALSE;
    EXPECT_EQ(probe.SendSwndMessage(WM_USER + 5, 1, 0, &handled), 42);
    EXPECT_TRUE(handled);
    probe.SendSwndMessage(WM_USER + 5, 0, 0, &handled);
    EXPECT_FALSE(handled);
    probe.SendSwndMessage(WM_USER + 6, 1, 0, &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(probe.seen, 2);
    // The handled flag of an outer message survives a nested send.
    EXPECT_FALSE(probe.IsMsgHandled());
}
