# Sourced by the toolchain builders: a private apt for another Debian suite, made from this
# machine's own apt sources, for `apt-get source` and `apt-get download` only.
#   kelto_suite_apt DIR SUITE    fills DIR with a sources list, lists, cache and an empty dpkg
#                                status of its own, sets the array next_apt_opts and next_suite,
#                                and reads the suite's indexes once (again when they are older
#                                than a day)
#   kelto_next_release_apt DIR   the same for the next release
# The suites the end-to-end toolchains come from: `next`, the release after the machine's own
# (KELTO_NEXT_SUITE overrides it), and `testing`, Debian's testing suite (KELTO_TESTING_SUITE
# overrides forky). Every source entry of the machine whose suite is its own release is copied
# with that suite changed, as deb and deb-src; the machine's apt lists, its state and dpkg are
# never touched.

kelto_next_suite() {
  if [ -n "${KELTO_NEXT_SUITE:-}" ]; then echo "$KELTO_NEXT_SUITE"; return; fi
  local own
  own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  case $own in
    bullseye) echo bookworm ;;
    bookworm) echo trixie ;;
    trixie) echo forky ;;
    *) echo "next-release-apt: no next release known after '$own' (set KELTO_NEXT_SUITE)" >&2; return 1 ;;
  esac
}

# The Go lines of the end-to-end tests, by Go minor version: the suite each comes from.
kelto_go_line_suite() {
  case $1 in
    1.24) echo next ;;
    1.27) echo testing ;;
    *) echo "next-release-apt: no Go line $1 (1.24 or 1.27)" >&2; return 1 ;;
  esac
}

# The suite a line names: next, testing, or a suite's own name.
kelto_suite() {
  case $1 in
    next) kelto_next_suite ;;
    testing) echo "${KELTO_TESTING_SUITE:-forky}" ;;
    *) echo "$1" ;;
  esac
}

kelto_suite_apt() {
  local dir=$1 own f
  own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  next_suite=$(kelto_suite "$2") || return 1
  mkdir -p "$dir/sources.list.d" "$dir/preferences.d" "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/state"
  : >"$dir/state/status"
  rm -f "$dir/sources.list.d/"*
  {
    # One-line entries: "deb [options] URI SUITE COMPONENTS", only the release's own suite.
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      awk -v own="$own" -v next_suite="$next_suite" '
        $1 == "deb" {
          i = 2
          if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
          if ($(i + 1) != own) next
          $(i + 1) = next_suite
          line = $0; print line; sub(/^deb/, "deb-src", line); print line
        }' "$f"
    done
  } >"$dir/sources.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822: each stanza whose Suites hold the release's own suite, with that suite alone, renamed.
    awk -v own="$own" -v next_suite="$next_suite" '
      function flush() {
        if (keep && types) { print stanza "Types: deb deb-src\nSuites: " next_suite "\n" }
        stanza = ""; keep = 0; types = 0
      }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      /^Types:/ { if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) types = 1; next }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == own) keep = 1; next }
      { stanza = stanza $0 "\n" }
      END { flush() }' "$f" >"$dir/sources.list.d/$(basename "$f")"
  done
  next_apt_opts=(
    -o "Dir::Etc::SourceList=$dir/sources.list"
    -o "Dir::Etc::SourceParts=$dir/sources.list.d"
    -o "Dir::Etc::Preferences=$dir/preferences"
    -o "Dir::Etc::PreferencesParts=$dir/preferences.d"
    -o "Dir::State=$dir/state"
    -o "Dir::State::Lists=$dir/lists"
    -o "Dir::State::status=$dir/state/status"
    -o "Dir::Cache=$dir/cache"
    -o "Debug::NoLocking=true"
  )
  if [ -z "$(find "$dir/lists" -maxdepth 1 -name '*_Packages*' -mmin -1440 2>/dev/null | head -n 1)" ]; then
    apt-get "${next_apt_opts[@]}" update -q >"$dir/update.log" 2>&1 ||
      { cat "$dir/update.log" >&2; return 1; }
  fi
}

kelto_next_release_apt() { kelto_suite_apt "$1" next; }

# The candidate version of a binary package, or of a source package with "source".
kelto_next_version() {
  if [ "$1" = source ]; then
    apt-cache "${next_apt_opts[@]}" showsrc "$2" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1
  else
    apt-cache "${next_apt_opts[@]}" policy "$1" 2>/dev/null | sed -n 's/^  Candidate: //p' | grep -v '(none)'
  fi
}
