"""nocto.exe under Wine holds off idle sleep through the thread's execution
state from the start of the countdown until the action has returned, and only
then. (Wine has no power requests, so this is the fallback.)

Wine keeps no real execution state, but its trace of the call (channel ntdll,
level warn) shows the flags each call passed, in order.
"""

import datetime
import re
import unittest

from wine_harness import env_with, run_piped

STATE_CALL = re.compile(rb"NtSetThreadExecutionState \((0x[0-9a-fA-F]+)")
HOLD = b"0x80000001"  # ES_CONTINUOUS | ES_SYSTEM_REQUIRED
RELEASE = b"0x80000000"  # ES_CONTINUOUS


class ExecutionState(unittest.TestCase):
    def test_set_while_counting_and_cleared_when_the_countdown_runs_out(self):
        # A clock time a few seconds ahead: the countdown runs out, then lock,
        # which Wine does not implement, fails.
        target = (datetime.datetime.now() + datetime.timedelta(seconds=6)).strftime("%H:%M:%S")
        result = run_piped(["-A", "-t", target, "-a", "lock"],
                           env=env_with(NOCTO_WINEDEBUG="-all,warn+ntdll"))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(b"Time's up!", result.stdout)
        self.assertNotIn(b"Could not keep the system awake", result.stderr)
        self.assertEqual(STATE_CALL.findall(result.stderr), [HOLD, RELEASE], result.stderr)
        # Held until the action has returned, here with its error.
        self.assertGreater(result.stderr.rindex(RELEASE), result.stderr.index(b"Error executing"))

    def test_the_immediate_path_leaves_it_alone(self):
        result = run_piped(["-A", "-t", "0", "-a", "lock"],
                           env=env_with(NOCTO_WINEDEBUG="-all,warn+ntdll"))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(STATE_CALL.findall(result.stderr), [], result.stderr)


if __name__ == "__main__":
    unittest.main()
