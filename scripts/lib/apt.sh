# What the scripts know of Debian's apt, in one place; sourced, never run.
#   apt_install_missing PACKAGE...   installs those not installed yet
#   apt_sources                      the system's deb entries, one a line
#   apt_archive SUITE                the first archive with an entry for SUITE
#   apt_add_deb_src                  source entries beside the system's own
# Nothing else in scripts/ reads apt's sources files.

_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt-get waits for the lock that other apt runs on the same machine hold
# for a while.
_apt_get() {
  _as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"
}

apt_install_missing() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  # A failed update leaves the lists apt has: the install says what is missing.
  _apt_get update -q || true
  _apt_get install -y -q --no-install-recommends "${missing[@]}"
}

# Prints "URI SUITE COMPONENTS..." for every enabled deb entry of apt's
# sources, in the one-line form (sources.list, *.list) and the deb822 form
# (*.sources); with `keys`, "[signed-by=FILE] " goes before the entries that
# name their key.
_apt_entries() {  # [keys]
  local files=() f
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk -v keys="${1:-}" '
    function lead(key) { return (keys != "" && key != "") ? "[signed-by=" key "] " : "" }
    function flush(   n, m, i, j, us, ss) {
      if (types ~ /(^| )deb( |$)/ && enabled != "no") {
        n = split(uris, us, " "); m = split(suites, ss, " ")
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print lead(signed) us[i], ss[j], comps
      }
      types = uris = suites = comps = signed = ""; enabled = ""
    }
    FNR == 1 { flush() }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      if ($0 ~ /^#/ || $0 ~ /^[ \t]/) next  # comments, and the lines of a key written out inline
      key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
      if (key == "types") types = $0
      else if (key == "uris") uris = $0
      else if (key == "suites") suites = $0
      else if (key == "components") comps = $0
      else if (key == "enabled") enabled = tolower($0)
      else if (key == "signed-by" && $0 ~ /^\//) signed = $0
      next
    }
    $1 == "deb" {
      i = 2; signed = ""
      if ($2 ~ /^\[/) {
        for (; i <= NF; i++) {
          option = $i; gsub(/[][]/, "", option)
          if (option ~ /^signed-by=/) { signed = option; sub(/^signed-by=/, "", signed) }
          if ($i ~ /\]$/) break
        }
        i++
      }
      line = $(i)
      for (j = i + 1; j <= NF && $j !~ /^#/; j++) line = line " " $j
      print lead(signed) line
      signed = ""
    }
    END { flush() }
  ' "${files[@]}"
}

apt_sources() { _apt_entries; }

apt_archive() {  # SUITE
  apt_sources | awk -v s="$1" '$2 == s { print $1; exit }'
}

# Changes the system's apt sources: a deb-src entry for every deb entry, in
# /etc/apt/sources.list.d/oxmlib2-deb-src.list (replaced on each call), then
# apt's lists are brought up to date.
apt_add_deb_src() {
  local list=/etc/apt/sources.list.d/oxmlib2-deb-src
  # (.sources: the name earlier versions of the scripts wrote.)
  _as_root rm -f "$list.sources"
  _apt_entries keys | sed 's/^/deb-src /' | _as_root tee "$list.list" >/dev/null
  _apt_get update -q
}
