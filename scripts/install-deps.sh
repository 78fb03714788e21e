#!/usr/bin/env bash
# Installs the packages listed in debian-packages.txt that are not installed yet, on Debian
# and Ubuntu. A line "ubuntu: NAME" or "debian: NAME" counts only there (the ID of
# /etc/os-release, or the ID_LIKE it names); "A | B" takes the first that is installed, or
# else the first the archive has.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC1091
. /etc/os-release
# Names that installed packages provide count as installed (a nodejs build that bundles npm
# provides "npm" and conflicts with the separate package).
provided=" $(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null | awk '$1 == "ii" { $1 = ""; print }' \
  | tr ',' '\n' | sed -E 's/\(.*\)//; s/^ +//; s/ +$//' | tr '\n' ' ') "
installed() {
  [[ "$provided" == *" $1 "* ]] || dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
known() { [[ -n "$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p' | grep -v '(none)')" ]]; }
missing=()
while read -r line; do
  line=${line%%#*}
  [[ -z "${line// }" ]] && continue
  if [[ "$line" =~ ^([a-z]+):[[:space:]]*(.*)$ ]]; then
    [[ "${ID:-debian}" == "${BASH_REMATCH[1]}" ]] || continue
    line=${BASH_REMATCH[2]}
  fi
  IFS='|' read -ra choices <<<"$line"
  choices=("${choices[@]// /}")
  pick=""
  for pkg in "${choices[@]}"; do installed "$pkg" && { pick=done; break; }; done
  [[ "$pick" == done ]] && continue
  for pkg in "${choices[@]}"; do known "$pkg" && { pick=$pkg; break; }; done
  missing+=("${pick:-${choices[0]}}")
done < "$here/debian-packages.txt"
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
