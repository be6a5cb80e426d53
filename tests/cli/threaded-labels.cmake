# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# Read by ctest after the discovered tests: the runs that hash on several
# threads are cli tests and threaded ones.
set_tests_properties(${cli_tests_threaded} PROPERTIES LABELS "cli;threaded")
