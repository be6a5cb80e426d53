# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 the Varnop authors
# The Open With lists as GIO gives them to GNOME Files, Nemo and pcmanfm, one
# line per content type: "TYPE default=ID recommended=ID,ID shown=NAME|NAME".
# "shown" is every application such a list offers under all applications.
import sys

from gi.repository import Gio

shown = sorted(app.get_name() for app in Gio.AppInfo.get_all() if app.should_show())
for content_type in sys.argv[1:]:
    default = Gio.AppInfo.get_default_for_type(content_type, False)
    recommended = [app.get_id() for app in Gio.AppInfo.get_recommended_for_type(content_type)]
    print(f"{content_type} default={default.get_id() if default else ''} "
          f"recommended={','.join(recommended)} shown={'|'.join(shown)}")
