// Watches this process's top-level windows from a thread of its own and
// answers message boxes; the program's own dialogs and sheets are left alone.
#include "common/message_boxes.h"

#include "common/wait.h"

namespace testutil {
namespace {

// The static control that holds a message box's text.
constexpr int kTextControl = 0xFFFF;

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  ::GetClassNameW(hwnd, name, 64);
  return name;
}

// A dialog-class window with a message text control and no tabs: a property
// sheet or the program's own dialogs do not qualify.
bool IsMessageBox(HWND hwnd) {
  if (ClassOf(hwnd) != L"#32770" || !::IsWindowVisible(hwnd)) return false;
  HWND text = ::GetDlgItem(hwnd, kTextControl);
  return text && ClassOf(text) == L"Static" && !::FindWindowExW(hwnd, nullptr, L"SysTabControl32", nullptr);
}

}  // namespace

MessageBoxCatcher::MessageBoxCatcher() : m_thread([this] { Run(); }) {}

MessageBoxCatcher::~MessageBoxCatcher() {
  m_bStop = true;
  m_thread.join();
}

std::vector<CaughtBox> MessageBoxCatcher::Boxes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_boxes;
}

void MessageBoxCatcher::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_boxes.clear();
  m_nClosed = 0;
}

bool MessageBoxCatcher::WaitFor(size_t count, int timeoutMs) const {
  return WaitUntil([&] { return m_nClosed >= count; }, timeoutMs);
}

void MessageBoxCatcher::Run() {
  while (!m_bStop) {
    std::vector<HWND> boxes;
    ::EnumWindows(
        [](HWND hwnd, LPARAM found) -> BOOL {
          DWORD pid = 0;
          ::GetWindowThreadProcessId(hwnd, &pid);
          if (pid == ::GetCurrentProcessId() && IsMessageBox(hwnd))
            reinterpret_cast<std::vector<HWND>*>(found)->push_back(hwnd);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&boxes));
    for (HWND box : boxes) Catch(box);
    ::Sleep(20);
  }
}

void MessageBoxCatcher::Catch(HWND box) {
  wchar_t caption[256] = {}, text[2048] = {};
  ::GetWindowTextW(box, caption, 256);
  ::GetDlgItemTextW(box, kTextControl, text, 2048);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.push_back({caption, text});
  }
  ::PostMessageW(box, WM_COMMAND, m_nAnswer.load(), 0);
  // Seen once only: wait for it to go before looking again.
  if (WaitUntil([box] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 5000)) ++m_nClosed;
}

}  // namespace testutil
