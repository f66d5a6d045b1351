// What the worker tests share: a window that collects the workers' messages
// on the test's thread, and a small client of the simulator's control routes
// (reached at DEVOVIZA_SIM_URL) with a reader for its request log.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "net/polling_worker.h"

namespace workers_test {

// A hidden message-only window; its messages are collected, not dispatched.
// WM_SUMMARY_RESULT records are taken over (and freed) as the sheet would.
class MessageSink {
 public:
  struct Received {
    UINT m_nMessage;
    ULONGLONG m_nAtMs;  // GetTickCount64 when it was taken from the queue
    std::unique_ptr<TSummaryAnswer> m_pAnswer;
  };

  MessageSink();
  ~MessageSink();
  MessageSink(const MessageSink&) = delete;
  MessageSink& operator=(const MessageSink&) = delete;

  HWND Window() const { return m_hWnd; }
  // Collects until a message of this kind has arrived (true) or the time is up.
  bool WaitFor(UINT message, DWORD timeoutMs);
  // Collects everything that arrives within the time.
  void PumpFor(DWORD ms);
  // Names of the collected messages in order, e.g. "BEGIN SUMMARY END".
  std::string Sequence() const;
  const Received* Last(UINT message) const;
  void Clear() {
    m_received.clear();
    m_nSeen = 0;
  }

  std::vector<Received> m_received;

 private:
  void Drain();
  size_t m_nSeen = 0;
  HWND m_hWnd = nullptr;
};

// One request the simulator received.
struct TLoggedRequest {
  std::string m_strRoute;  // "summary", "update", ...
  std::string m_strTarget;  // path and query as sent
  std::string m_strAuthPlain;  // the decrypted "auth"; empty without one
  std::string m_strCheckFlag;
  std::string m_strTick;
  std::string m_strUser;  // the part of auth before "|"
};

class Sim {
 public:
  // DEVOVIZA_SIM_URL; empty when the test runs without the simulator.
  static std::wstring BaseUrl();
  // An address on which connecting is refused (DEVOVIZA_SIM_DEAD_URL).
  static std::wstring DeadUrl();
  // A POST/DELETE/GET to /_sim/<route> with a JSON body; returns the answer
  // body, or "" when the call failed.
  static std::string Call(const wchar_t* verb, const std::wstring& route, const std::string& json = {});
  static bool Reset() { return !Call(L"POST", L"reset").empty(); }
  static bool AddAccount(const std::string& user, const std::string& password);
  static bool SetFault(const std::string& route, const std::string& mode, const std::string& extra = {});
  static std::vector<TLoggedRequest> Log();
  static std::vector<TLoggedRequest> Log(const std::string& route);
};

}  // namespace workers_test
