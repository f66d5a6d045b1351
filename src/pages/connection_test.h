// The "Test" button's sign-on: a summary request with the values as typed,
// on a thread of its own so that the window stays responsive, and the text
// that tells the user how it went. Nothing is stored: no history file, no
// Summary.xml, no setting. UI thread only, apart from the thread it starts.
#pragma once

#include <windows.h>

#include <string>

#include "settings/notifier_config.h"
#include "win32/messages.h"

// WM_TEST_DONE (win32/messages.h) is posted to the window given to Start when
// a test's thread ends; lParam carries the test's result record (wParam 0),
// for OnDone.
class CConnectionTest {
 public:
  CConnectionTest() = default;
  ~CConnectionTest();
  CConnectionTest(const CConnectionTest&) = delete;
  CConnectionTest& operator=(const CConnectionTest&) = delete;

  // Starts a test of login (address completed as OK stores it); a test still
  // running is given up (its thread ends by itself within the request
  // deadline, and its result is dropped). False when no thread could start.
  bool Start(HWND hWnd, const TLoginConfig& login);
  // WM_TEST_DONE arrived at dialog with lParam: takes the record it carries
  // and shows the result, unless the test was given up. An lParam that no
  // test of this program posted (or one already taken) changes nothing.
  void OnDone(HWND dialog, LPARAM lParam);
  bool IsRunning() const { return m_bRunning; }
  // Whether the last test that ended failed for these very address, e-mail
  // and password: storing them as they are deserves a question.
  bool FailedFor(const TLoginConfig& login) const;
  // Gives up the running test, if any.
  void Abandon();

  // Waits up to ms for the threads of every test of the program, given up or
  // not, to end; true when none runs. A thread still running may yet write
  // to the program's log: the program's end must not destroy what it uses.
  static bool WaitForAllThreads(DWORD ms);

  // The Test button (IDC_TEST) and its result text (IDC_TEST_RESULT) of a
  // dialog or page: while running the button is disabled (the focus moves on
  // first, or the keyboard would be stuck, and comes back with the result)
  // and the text says so.
  void ShowRunning(HWND dialog);

 private:
  void ShowResult(HWND dialog, const std::wstring& text);

  // The number of the latest test started; only its result is shown, and
  // only while m_bRunning.
  unsigned m_nNumber = 0;
  bool m_bRunning = false;
  TLoginConfig m_testing;  // the values of the test running, then of the last that ended
  TLoginConfig m_tested;
  bool m_bLastFailed = false;
  HWND m_hFocusMovedTo = nullptr;
};
