#!/usr/bin/python3
"""The Debian package made from a build, as a user gets it.

--manuals: the manual pages name every option that the programs' --help lists, the exit
statuses and every JSON key, and render without a warning; the bash completion offers every
option of optimise. Needs nothing but the build.

Without --manuals: CPack makes tamsel_<version>_amd64.deb from the build; its dependencies are
the ones dpkg-shlibdeps computed; apt-get installs it; both programs run from /usr/bin (the
window offscreen, driven from inside by a Qt plugin: it opens the readme in
/usr/share/doc/tamsel and stores its settings in ~/.config of a temporary HOME); the installed
menu entry and AppStream metadata pass desktop-file-validate and appstreamcli validate (with and
without the network); lintian finds neither error nor warning in the package; the batch recipes
are in /usr/share/doc/tamsel/docs, and every relative link of the installed README and docs
leads to an installed file; the installed tamsel-cli speaks Japanese under ja_JP.UTF-8 and
English under C.UTF-8; the package recommends Qt's translations and a Japanese font; Tamsel is no opener of PDF files for xdg-mime nor in
/etc/mailcap; then the package is purged and the machine is as before. Exit status 77 (skipped) when this user cannot
install packages or a tamsel package is installed already.

Usage: package_test.py --build DIR --version V --plugins DIR --sample PDF
       package_test.py --build DIR --version V --manuals --cli PATH --window PATH --completion PATH"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "batch"))
from batch_common import OPTIMISE_KEYS, Failure, expect  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_links  # noqa: E402

SKIPPED = 77


def run(args, check=True, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)
    if check and result.returncode != 0:
        raise Failure("%s exited with %d:\n%s%s" % (" ".join(args), result.returncode,
                                                    result.stdout, result.stderr))
    return result


def help_options(program, *command):
    """Every long and short option that CLI11's --help lists, each at the start of its line."""
    text = run([program, *command, "--help"]).stdout
    heads = re.findall(r"^\s+(-\S+)", text, re.M)
    return sorted(set(name for head in heads for name in head.split(",")))


def rendered(page):
    result = run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="200"))
    expect(result.stderr.strip() == "", "man warns about %s: %s" % (page, result.stderr))
    return result.stdout


# Hiragana, katakana, kanji and the full-width signs: Japanese puts no space between them, so
# one there is a line join of the source that roff turned into a space.
JAPANESE_GAP = re.compile(r"[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef] "
                          r"[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef]")


def check_japanese_spacing(build):
    for page in ("tamsel-cli", "tamsel"):
        built = os.path.join(build, "packaging", "ja", page + ".1")
        text = rendered(built + ".gz")
        # An argument's name (_一覧_ in the source) stands apart on purpose, as FILE does.
        with open(built + ".scd", encoding="utf-8") as f:
            for name in set(re.findall(r"_([^_\s]+)_", f.read())):
                text = re.sub(r" ?%s ?" % re.escape(name), name, text)
        gaps = [match.group(0) for match in JAPANESE_GAP.finditer(text)]
        expect(not gaps, "%s(1) in Japanese has spaces inside its sentences: %s" % (page, gaps))


def check_manuals(build, cli, window):
    check_japanese_spacing(build)
    cli_page = rendered(os.path.join(build, "packaging", "tamsel-cli.1.gz"))
    japanese_page = rendered(os.path.join(build, "packaging", "ja", "tamsel-cli.1.gz"))
    for command in ([], ["optimise"], ["info"]):
        for option in help_options(cli, *command):
            for page, language in ((cli_page, "English"), (japanese_page, "Japanese")):
                expect(re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), page),
                       "tamsel-cli(1) in %s does not name %s" % (language, option))
    for key in OPTIMISE_KEYS:
        expect(key in cli_page, "tamsel-cli(1) does not name the JSON key %s" % key)
    info_keys = json.loads(run([cli, "info", "--json", cli], check=False).stdout).keys()
    for key in info_keys:
        expect(key in cli_page, "tamsel-cli(1) does not name the info key %s" % key)
    section = cli_page[cli_page.index("EXIT STATUS"):cli_page.index("ENVIRONMENT")]
    for status in ("0", "1", "2", "129", "130", "131", "141", "143"):
        expect(re.search(r"^\s+%s\s*$" % status, section, re.M), "no exit status %s" % status)
    expect("EXAMPLES" in cli_page, "tamsel-cli(1) has no examples")
    window_page = rendered(os.path.join(build, "packaging", "tamsel.1.gz"))
    expect("--version" in window_page and ".config/tamsel/tamsel.ini" in window_page,
           "tamsel(1) misses --version or the settings file")
    run([window, "--version"])


def completions(script, words):
    """What bash completion offers for the command line `words` (the last word is completed)."""
    framework = "/usr/share/bash-completion/bash_completion"
    program = ('source %s; source %s; COMP_WORDS=(%s); COMP_CWORD=%d; COMP_LINE="${COMP_WORDS[*]}";'
               ' COMP_POINT=${#COMP_LINE}; _tamsel_cli; printf "%%s\\n" "${COMPREPLY[@]}"'
               % (framework, script, " ".join("'%s'" % w for w in words), len(words) - 1))
    return run(["bash", "-c", program]).stdout.split()


def check_completion(script, cli):
    offered = completions(script, ["tamsel-cli", "optimise", "-"])
    for option in help_options(cli, "optimise"):
        expect(option in offered, "completion does not offer %s (offers %s)" % (option, offered))
    expect(completions(script, ["tamsel-cli", ""]) == ["optimise", "info", "--version", "-h", "--help"],
           "completion of the command")
    expect(completions(script, ["tamsel-cli", "optimise", "--object-streams", "g"]) == ["generate"],
           "completion of --object-streams")


def installed_state():
    result = run(["dpkg-query", "-W", "-f=${Status}", "tamsel"], check=False)
    return result.stdout if result.returncode == 0 else ""


def build_package(build, work):
    run(["cpack", "-G", "DEB", "-B", work, "--config", os.path.join(build, "CPackConfig.cmake")])
    return [name for name in os.listdir(work) if name.endswith(".deb")]


def check_package_fields(deb):
    names = set(line.split()[-1].lstrip(".") for line in run(["dpkg-deb", "-c", deb]).stdout.splitlines())
    for path in ("/usr/bin/tamsel", "/usr/bin/tamsel-cli", "/usr/share/applications/tamsel.desktop",
                 "/usr/share/icons/hicolor/scalable/apps/tamsel.svg",
                 "/usr/share/doc/tamsel/readme.txt", "/usr/share/doc/tamsel/README.md",
                 "/usr/share/doc/tamsel/copyright", "/usr/share/doc/tamsel/changelog.gz",
                 "/usr/share/doc/tamsel/docs/scale.md",
                 "/usr/share/doc/tamsel/docs/k8s/tamsel-indexed-job.yaml",
                 "/usr/share/doc/tamsel/docs/spark/tamsel_pipe.py",
                 "/usr/share/man/man1/tamsel.1.gz", "/usr/share/man/man1/tamsel-cli.1.gz",
                 "/usr/share/man/ja/man1/tamsel-cli.1.gz",
                 "/usr/share/locale/ja/LC_MESSAGES/tamsel.mo",
                 "/usr/share/bash-completion/completions/tamsel-cli",
                 "/usr/share/metainfo/org.example.tamsel.metainfo.xml"):
        expect(path in names, "the package lacks %s" % path)
    depends = run(["dpkg-deb", "-f", deb, "Depends"]).stdout
    # Written by dpkg-shlibdeps from the binaries, with versions from the libraries' symbols.
    for library in ("libc6 (>=", "libqt6widgets6 (>=", "libdeflate0", "zlib1g"):
        expect(library in depends, "Depends lacks %s: %s" % (library, depends))
    expect(not [name for name in names if name.startswith("/usr/share/doc/tamsel/docs/man")],
           "the manual pages' sources are installed")
    # The window's Japanese needs Qt's translations and a font with Japanese glyphs.
    recommends = run(["dpkg-deb", "-f", deb, "Recommends"]).stdout
    for package in ("qt6-translations-l10n", "fonts-noto-cjk"):
        expect(package in recommends, "Recommends lacks %s: %r" % (package, recommends))
    homepage = run(["dpkg-deb", "-f", deb, "Homepage"]).stdout.strip()
    expect("example" not in homepage, "a placeholder home page: %s" % homepage)
    check_lintian(deb)


def check_lintian(deb):
    """Neither error nor warning; lintian itself is a package of the tests' (scripts/deps)."""
    result = run(["lintian", "--fail-on", "error,warning", "--no-tag-display-limit", deb],
                 check=False)
    expect(result.returncode == 0, "lintian:\n%s%s" % (result.stdout, result.stderr))


def check_no_pdf_opener(work):
    """The window optimises PDF files; it is never what opens one, even as the only program
    that takes them."""
    with open("/usr/share/applications/tamsel.desktop", encoding="utf-8") as entry:
        expect("MimeType" not in entry.read(), "the menu entry claims a file type")
    environment = dict(os.environ, HOME=os.path.join(work, "mime-home"),
                       XDG_DATA_DIRS="/usr/share", XDG_CURRENT_DESKTOP="")
    if shutil.which("xdg-mime"):
        default = run(["xdg-mime", "query", "default", "application/pdf"], check=False,
                      env=environment).stdout
        expect("tamsel" not in default, "xdg-mime opens PDF files with %r" % default)
    if os.path.exists("/etc/mailcap"):
        with open("/etc/mailcap", encoding="utf-8", errors="replace") as mailcap:
            entries = [line for line in mailcap if "tamsel" in line]
        expect(not entries, "/etc/mailcap: %s" % entries)


def japanese(text):
    return re.search(r"[\u3040-\u30ff\u4e00-\u9fff]", text) is not None


def check_installed_language(work):
    """The installed tamsel-cli finds its catalogue: Japanese under a Japanese locale, English
    under the C locale, in its help and in a refusal alike."""
    locales = run(["locale", "-a"]).stdout.lower().split()
    expect("ja_jp.utf8" in locales, "no ja_JP.UTF-8 locale (scripts/deps makes it)")
    missing = os.path.join(work, "missing.pdf")
    # The cause of a refusal comes from the C library, which speaks Japanese without our
    # catalogue: the sentence around it must be ours.
    for command, ours in ((["--help"], japanese), (["info", missing], lambda text: "開けません" in text)):
        said = {}
        for locale_name in ("ja_JP.UTF-8", "C.UTF-8"):
            environment = {key: value for key, value in os.environ.items()
                           if not key.startswith("LC_") and key not in ("LANG", "LANGUAGE")}
            environment["LC_ALL"] = locale_name
            result = run(["/usr/bin/tamsel-cli", *command], check=False, env=environment)
            said[locale_name] = result.stdout + result.stderr
        expect(ours(said["ja_JP.UTF-8"]) and not japanese(said["C.UTF-8"]),
               "tamsel-cli %s does not follow the locale: %r" % (" ".join(command), said))


def check_installed(version, plugins, sample, work):
    for program, name in (("/usr/bin/tamsel-cli", "tamsel-cli"), ("/usr/bin/tamsel", "tamsel")):
        output = run([program, "--version"]).stdout
        expect(output == "%s %s\n" % (name, version), "%s --version: %r" % (program, output))
    optimised = os.path.join(work, "optimised.pdf")
    run(["/usr/bin/tamsel-cli", "optimise", sample, "-o", optimised, "--quiet"])
    run(["qpdf", "--check", optimised])
    check_installed_language(work)
    broken = doc_links.broken_links("/usr/share/doc/tamsel")
    expect(not broken, "broken links in /usr/share/doc/tamsel: %s" % broken)
    run(["desktop-file-validate", "/usr/share/applications/tamsel.desktop"])
    for network in (["--no-net"], []):
        run(["appstreamcli", "validate", *network,
             "/usr/share/metainfo/org.example.tamsel.metainfo.xml"])
    check_no_pdf_opener(work)
    check_completion("/usr/share/bash-completion/completions/tamsel-cli", "/usr/bin/tamsel-cli")
    run(["man", "-w", "tamsel-cli"])

    home = os.path.join(work, "home")
    os.mkdir(home)
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith("XDG_")}
    environment.update(HOME=home, QT_QPA_PLATFORM="offscreen", QT_PLUGIN_PATH=plugins,
                       QT_QPA_GENERIC_PLUGINS="tamselprobe")
    window = run(["/usr/bin/tamsel", sample], env=environment, cwd=work)
    expect("help: /usr/share/doc/tamsel/readme.txt\n" in window.stdout,
           "the window did not open its readme: %r" % window.stdout)
    settings = os.path.join(home, ".config", "tamsel", "tamsel.ini")
    expect(os.path.isfile(settings), "no settings in ~/.config: %s" % os.listdir(home))
    with open(settings, encoding="utf-8") as stored:
        text = stored.read()
    expect("Left=" in text and "Top=" in text and "=1" in text,
           "the settings lack the position or 最大圧縮: %r" % text)
    expect(not os.path.exists("/usr/bin/tamsel.ini"), "the window wrote /usr/bin/tamsel.ini")


def apt_get(*args, cwd=None):
    environment = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return run(["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300", *args], cwd=cwd,
               env=environment)


def package_test(args):
    if os.geteuid() != 0 or not shutil.which("apt-get"):
        print("skipped: installing a package needs root and apt-get")
        return SKIPPED
    if installed_state():
        print("skipped: a tamsel package is installed (%s); this test would replace it"
              % installed_state())
        return SKIPPED
    present = [path for path in ("/usr/bin/tamsel", "/usr/bin/tamsel-cli") if os.path.exists(path)]
    if present:
        print("skipped: %s exists outside a package; this test would remove it" % present)
        return SKIPPED
    with tempfile.TemporaryDirectory() as work:
        packages = build_package(args.build, work)
        expect(packages == ["tamsel_%s_amd64.deb" % args.version], "packages: %s" % packages)
        check_package_fields(os.path.join(work, packages[0]))
        try:
            apt_get("install", "--no-install-recommends", "./" + packages[0], cwd=work)
            check_installed(args.version, args.plugins, args.sample, work)
        finally:
            apt_get("purge", "tamsel")
        expect(installed_state() in ("", "unknown ok not-installed"),
               "still installed: %s" % installed_state())
        expect(not os.path.exists("/usr/bin/tamsel-cli"), "/usr/bin/tamsel-cli was left")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--plugins")
    parser.add_argument("--sample")
    parser.add_argument("--manuals", action="store_true")
    parser.add_argument("--cli")
    parser.add_argument("--window")
    parser.add_argument("--completion")
    args = parser.parse_args()
    try:
        if args.manuals:
            check_manuals(args.build, args.cli, args.window)
            check_completion(args.completion, args.cli)
            return 0
        return package_test(args)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1


if __name__ == "__main__":
    sys.exit(main())
