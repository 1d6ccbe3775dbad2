"""Wine in a real X server: a Windows desktop for the Windows program, read from inside it by
wineprobe.exe (windows, boxes, dialogs and their controls)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

WINEPROBE = os.environ.get("WINEPROBE", "wineprobe.exe")
WINESERVER = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
WINE_RUN = os.environ.get("KINOLO_WINE_RUN", os.path.join(os.path.dirname(__file__), "..", "win32", "wine-run.sh"))
BOX_CLASS, FORM_CLASS = "#32770", "KinoloForm"


def wine_major_version():
    wine = shutil.which("wine64") or shutil.which("wine") or "wine"
    version = subprocess.run([wine, "--version"], capture_output=True, text=True).stdout
    return int(version.removeprefix("wine-").split(".")[0])


def windows_path(path):
    """A Linux path as Wine's Windows programs see it (its Z: drive is the root)."""
    return "Z:" + str(path).replace("/", "\\")


class Control:
    def __init__(self, fields, text):
        self.class_name, self.id, self.shown = fields[3], int(fields[2]), fields[4] == "shown"
        left, top, width, height = map(int, fields[5:9])
        self.centre = (left + width // 2, top + height // 2)
        self.text = text.replace("\\r\\n", "\r\n")
        self.items = []


class Window:
    def __init__(self, handle, class_name, title):
        self.handle, self.class_name, self.title = handle, class_name, title
        self.children = []

    def texts(self, class_name):
        return [c.text for c in self.children if c.class_name == class_name and c.shown and c.text]

    def child(self, control_id, class_name=None):
        return next(c for c in self.children if c.id == control_id and class_name in (None, c.class_name))


class WinePrefix:
    """A Wine prefix of the test's own, made once per test class: the test build's (see
    wine-run.sh), or a stock one as Wine makes it."""

    def __init__(self, x, stock=False):
        self.x = x
        self.path = tempfile.mkdtemp(prefix="kinolo-wine-")
        self.env = dict(x.env, KINOLO_WINE_PREFIX="stock" if stock else "test")
        made = subprocess.run(["bash", WINE_RUN, self.path, "cmd", "/c", "exit"], env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=180)
        if made.returncode != 0:
            raise RuntimeError(f"the Wine prefix could not be made ({made.returncode}): "
                               + (made.stdout + made.stderr).decode("utf-8", "replace"))
        self.windows()

    @property
    def launcher(self):
        """What starts a Windows program in this prefix."""
        return ("bash", WINE_RUN, self.path)

    def command(self, program, *arguments):
        return [*self.launcher, str(program), *arguments]

    def windows(self):
        """The visible top-level windows; none when the desktop did not answer this time."""
        try:
            output = subprocess.run(self.command(WINEPROBE), env=self.env, stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=10).stdout.decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            # Seen on a first reading in a new prefix: given up, and asked again on the next one.
            print("wineprobe did not answer within 10 s", file=sys.stderr)
            return []
        found = []
        for line in output.splitlines():
            head, _, text = line.partition(" | ")
            fields = head.split(" ")
            if fields[0] == "window":
                found.append(Window(fields[1], fields[3], text))
            elif fields[0] == "child" and found:
                found[-1].children.append(Control(fields, text))
            elif fields[0] == "item" and found and found[-1].children:
                found[-1].children[-1].items.append(text)
        return found

    def wait_window(self, class_name, title=None, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            matching = [w for w in self.windows() if w.class_name == class_name and title in (None, w.title)]
            if matching:
                return matching
            time.sleep(0.2)
        return []

    def accessible(self, window):
        """What a screen reader reads of the window: its name and its description."""
        output = subprocess.run(self.command(WINEPROBE, "describe", window.handle), env=self.env,
                                capture_output=True, timeout=30).stdout.decode("utf-8", "replace")
        fields = dict(line.split(" | ", 1) for line in output.splitlines() if " | " in line)
        return fields.get("name"), fields.get("description")

    def close_command(self, window):
        subprocess.run(self.command(WINEPROBE, "close", window.handle), env=self.env, capture_output=True, timeout=30)

    def set_value(self, key, name, data):
        """Sets a registry value with Wine's own tool. Seen once on a busy machine: the tool ended
        with 1 in a new stock prefix under Wine 8, saying nothing that was kept. Its words are
        shown, and it is asked once more after the prefix's server has gone quiet."""
        for attempt in (1, 2):
            said = subprocess.run(self.command("reg", "add", key, "/v", name, "/d", data, "/f"), env=self.env,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
            if said.returncode == 0:
                return
            words = (said.stdout + said.stderr).decode("utf-8", "replace").strip()
            print(f"Wine's reg add {key} {name} ended with {said.returncode} (try {attempt} of 2): {words}",
                  file=sys.stderr)
            try:
                self.wait_quiet(timeout=30)
            except subprocess.TimeoutExpired:
                print("the prefix's Wine server was still busy after 30 s", file=sys.stderr)
        raise RuntimeError(f"Wine's registry tool could not set {key}\\{name}")

    def wait_quiet(self, timeout):
        """Until every program in the prefix has ended and its server has written the registry out."""
        subprocess.run([WINESERVER, "-w"], env=dict(self.env, WINEPREFIX=self.path), capture_output=True,
                       timeout=timeout)

    def remove(self):
        subprocess.run([WINESERVER, "-k"], env=dict(self.env, WINEPREFIX=self.path), capture_output=True, timeout=30)
        shutil.rmtree(self.path, ignore_errors=True)
