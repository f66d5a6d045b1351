// The message sink of the worker tests.
#include "worker_support.h"

namespace workers_test {

namespace {

// Gathers the messages posted to a hidden window into a list that a test can wait on and inspect.
// WaitFor and PumpFor alternate between Drain, which empties the calling thread's queue into
// m_received, and a sleep that ends on new input or at the deadline. Sequence and Last only read
// that list. m_nSeen marks how far the waits have looked, so one message satisfies one wait. The
// sink must be used on the thread that created it, whose queue receives the messages.
const char* Name(UINT message) {
  switch (message) {
    case WM_APP + 11:
      return "SUMMARY";
    case WM_APP + 12:
      return "BEGIN";
    case WM_APP + 13:
      return "END";
    case WM_APP + 14:
      return "NEWVERSION";
    case WM_APP + 15:
      return "FAILED";
    case WM_APP + 16:
      return "QUIT";
    case WM_APP + 19:
      return "NETWORK";
    default:
      return "OTHER";
  }
}

}  // namespace

MessageSink::MessageSink() {
  m_hWnd = ::CreateWindowExW(0, L"STATIC", L"worker messages", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

MessageSink::~MessageSink() {
  if (m_hWnd) ::DestroyWindow(m_hWnd);
  Drain();
}

void MessageSink::Drain() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message >= WM_APP && msg.message <= WM_APP + 20) {
      Received r{msg.message, ::GetTickCount64(), nullptr, nullptr, nullptr, msg.wParam};
      if (msg.message == WM_APP + 11) r.m_pAnswer = PostedSummaryAnswers().Take(msg.lParam);
      if (msg.message == WM_APP + 15) r.m_pFailure = PostedCheckFailures().Take(msg.lParam);
      if (msg.message == WM_APP + 14) r.m_pNewVersion = PostedNewVersions().Take(msg.lParam);
      m_received.push_back(std::move(r));
      if (m_onMessage) m_onMessage(msg);
    } else if (m_onMessage && msg.message == WM_TIMER && msg.hwnd == m_hWnd) {
      // A timer tick goes to the callback without being recorded, so it neither shows up in
      // Sequence nor ends a WaitFor.
      m_onMessage(msg);
    } else {
      ::DispatchMessageW(&msg);
    }
  }
}

bool MessageSink::WaitFor(UINT message, DWORD timeoutMs) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    Drain();
    // With BEGIN, SUMMARY and END collected, waiting for SUMMARY leaves m_nSeen at 2; a second
    // wait for SUMMARY then looks at END and later arrivals only. A wait that times out has used
    // up all it passed.
    for (; m_nSeen < m_received.size(); ++m_nSeen) {
      if (m_received[m_nSeen].m_nMessage == message) {
        ++m_nSeen;
        return true;
      }
    }
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}

void MessageSink::PumpFor(DWORD ms) {
  const ULONGLONG deadline = ::GetTickCount64() + ms;
  for (;;) {
    Drain();
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) break;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
  m_nSeen = m_received.size();
}

std::string MessageSink::Sequence() const {
  std::string s;
  for (const Received& r : m_received) {
    if (r.m_nMessage != WM_APP + 19) s += std::string(s.empty() ? "" : " ") + Name(r.m_nMessage);
  }
  return s;
}

// The pointer goes into m_received, so it is good only until the next wait adds a record or Clear
// empties the list.
const MessageSink::Received* MessageSink::Last(UINT message) const {
  for (auto it = m_received.rbegin(); it != m_received.rend(); ++it)
    if (it->m_nMessage == message) return &*it;
  return nullptr;
}

}  // namespace workers_test
