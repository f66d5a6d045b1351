// The sheet's message loop with an event beside the messages: a set event
// becomes one message to the sheet; a modal loop does not look at it, and the
// main loop does again once the modal loop has ended. The modal loop's hook
// hears the first begin and the last end of nested modal loops.
#include <gtest/gtest.h>
#include <process.h>

#include <string>
#include <vector>

#include "res/resource.h"
#include "win32/handles.h"
#include "win32/modal_loop.h"
#include "win32/property_sheet.h"

namespace {

constexpr UINT kEventMessage = WM_APP + 41;
constexpr UINT kStep = WM_APP + 42;
constexpr UINT_PTR kGiveUpTimer = 1;

// Runs the steps it is posted, and notes what reached it.
class CLoopSheet : public win32::CPropertySheet {
 public:
  CLoopSheet() : CPropertySheet(L"loop") { AddPage(&m_page); }

  HANDLE m_hEvent = nullptr;
  std::vector<std::string> m_seen;

 protected:
  BOOL OnInitDialog() override {
    const BOOL result = CPropertySheet::OnInitDialog();
    m_bShowOnCreate = false;
    SetLoopEvent(m_hEvent, kEventMessage);
    ::SetTimer(m_hWnd, kGiveUpTimer, 20000, nullptr);
    ::PostMessageW(m_hWnd, kStep, 0, 0);
    return result;
  }

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER && wParam == kGiveUpTimer) {
      m_seen.push_back("gave up");
      EndSheet(-1);
      return 0;
    }
    if (msg == kEventMessage) {
      m_seen.push_back("event");
      EndSheet(1);
      return 0;
    }
    if (msg == kStep) {
      // A modal loop that runs 500 ms after the event was set: it sees no event message.
      ::SetEvent(m_hEvent);
      win32::CModalLoop modal;
      const ULONGLONG end = ::GetTickCount64() + 500;
      MSG m;
      while (::GetTickCount64() < end) {
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
          if (m.message == kEventMessage) m_seen.push_back("event in the modal loop");
          ::DispatchMessageW(&m);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      }
      m_seen.push_back("modal loop ended");
      return 0;
    }
    return CPropertySheet::HandleMessage(msg, wParam, lParam);
  }

 private:
  win32::CPropertyPage m_page{IDD_PAGE_ETC};
};

TEST(LoopEvent, AnEventSetDuringAModalLoopReachesTheSheetOnceTheMainLoopWaitsAgain) {
  win32::UniqueHandle event(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  ASSERT_TRUE(event);
  CLoopSheet sheet;
  sheet.m_hEvent = event.get();
  EXPECT_EQ(sheet.RunModeless(nullptr), 1);
  EXPECT_EQ(sheet.m_seen, (std::vector<std::string>{"modal loop ended", "event"}));
  EXPECT_EQ(::WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT) << "the loop took the event";
}

TEST(ModalLoop, TheHookHearsTheFirstBeginAndTheLastEnd) {
  static std::vector<bool> heard;
  heard.clear();
  win32::CModalLoop::SetHook([](void*, bool running) { heard.push_back(running); }, nullptr);
  EXPECT_FALSE(win32::CModalLoop::Running());
  {
    win32::CModalLoop outer;
    {
      win32::CModalLoop inner;
      EXPECT_TRUE(win32::CModalLoop::Running());
    }
    EXPECT_TRUE(win32::CModalLoop::Running());
  }
  EXPECT_FALSE(win32::CModalLoop::Running());
  win32::CModalLoop::SetHook(nullptr, nullptr);
  { win32::CModalLoop unheard; }
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

}  // namespace
