#!/usr/bin/env bash
# Renders the user's photo as a mail client would meet it, outside the test suite: an
# update run deploys examples/acme against the test directory, once for the current
# user (a PNG in thumbnailPhoto) and once for the same account's entry found by uid (a
# JPEG); headless Chromium then opens each deployed acme.htm and reports every picture's
# natural size, and LibreOffice converts each acme.rtf to ODT, which must hold the
# picture. Then it deploys tests/render/word-table, a signature table as Word saves it
# (a label cell beside a value cell, each a paragraph), with the values of some of its
# conditional lines empty, and Chromium reports the text of each row of the table as it
# renders it: no row of a removed line may remain, label and all. Last, the plain text
# made from pages as Word saves them is compared with the text Chromium renders of
# them. Installs Debian's chromium and libreoffice-writer-nogui for this check only.
# Prints one line per check and exits 1 when any fails.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v chromium >/dev/null && command -v soffice >/dev/null ||
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    chromium libreoffice-writer-nogui >/dev/null; }
# PENNROVE_RENDER_BUILD names a build folder that holds both programs already (the test
# command's sanitizer build); by default the posix build is made.
build=${PENNROVE_RENDER_BUILD:-build/posix}
if [ -z "${PENNROVE_RENDER_BUILD:-}" ]; then
  source scripts/build-config.sh
  [ -f build/posix/CMakeCache.txt ] || pennrove_configure posix
  cmake --build build/posix -j"${PENNROVE_JOBS:-2}" --target pennrove pennrove_test_directory >/dev/null
fi

work=$(mktemp -d /tmp/pennrove-render.XXXXXX)
coproc DIRECTORY { exec "$build"/tests/pennrove_test_directory; }
cleanup() {
  exec {DIRECTORY[1]}>&- 2>/dev/null || true
  wait "$DIRECTORY_PID" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
read -r address _ <&"${DIRECTORY[0]}"

failures=0
check() {  # check <what> <condition result 0/1> <detail>
  if [ "$2" = 0 ]; then echo "PASS: $1: $3"; else echo "FAIL: $1: $3"; failures=$((failures + 1)); fi
}

for user in current:sAMAccountName photo-user:uid; do
  label=${user%%:*}
  home=$work/$label
  mkdir -p "$home"
  HOME=$home XDG_DATA_HOME=$home/data "$build"/pennrove "/PATH:$PWD/examples/acme" "/DOMAIN:$address" \
    "/SEARCH:${user#*:}" "/VALUE-mobile:+1 555 0199" >"$home/run.log"
  signatures=$home/data/microsoft/signatures

  # Chromium: a copy of the page beside it (so its relative paths hold) that writes the
  # natural size of every picture into its title once everything has loaded.
  sed 's#</body>#<script>window.addEventListener("load",()=>{document.title=[...document.images].map(i=>i.getAttribute("src")+"="+i.naturalWidth+"x"+i.naturalHeight).join(" ")})</script></body>#' \
    "$signatures/acme.htm" >"$signatures/render-check.htm"
  title=$(chromium --headless --no-sandbox --disable-gpu --virtual-time-budget=5000 \
    --dump-dom "file://$signatures/render-check.htm" 2>/dev/null | grep -o '<title>[^<]*</title>' || true)
  rm "$signatures/render-check.htm"
  photo=$(grep -o 'acme_files/thumbnailPhoto\.[a-z]*=[0-9]*x[0-9]*' <<<"$title" || true)
  width=${photo#*=}
  width=${width%x*}
  check "$label: Chromium shows the photo of acme.htm" "$([ -n "$photo" ] && [ "${width:-0}" -gt 0 ] && echo 0 || echo 1)" \
    "${title:-no title}"

  # LibreOffice: the rich text as ODT holds a picture, the bytes of the photo.
  (cd "$work" && HOME=$work soffice --headless --convert-to odt --outdir "$home" "$signatures/acme.rtf" >/dev/null 2>&1)
  result=$(python3 - "$home/acme.odt" "$signatures"/acme_files/thumbnailPhoto.* <<'PYTHON'
import sys, zipfile
odt, photo = sys.argv[1], open(sys.argv[2], 'rb').read()
with zipfile.ZipFile(odt) as z:
    pictures = [n for n in z.namelist() if n.startswith('Pictures/')]
    same = [n for n in pictures if z.read(n) == photo]
    images = z.read('content.xml').count(b'<draw:image')
print(('0' if same and images else '1') + ' ' + f'{len(pictures)} picture(s) {pictures}, {images} draw:image, '
      + f'{"one is" if same else "none is"} the photo ({len(photo)} bytes)')
PYTHON
  )
  check "$label: LibreOffice finds the photo in acme.rtf" "${result%% *}" "${result#* }"
done
# Word's table layout: the rows whose value paragraph went, and only they, are gone.
home=$work/table
mkdir -p "$home"
HOME=$home XDG_DATA_HOME=$home/data "$build"/pennrove "/PATH:$PWD/tests/render/word-table" "/DOMAIN:$address" \
  /SEARCH:sAMAccountName "/VALUE-displayName:Jane Doe" /VALUE-title:Engineer /VALUE-department: /VALUE-mobile: \
  /VALUE-facsimileTelephoneNumber: "/VALUE-telephoneNumber:+1 555 0100" >"$home/run.log"
signatures=$home/data/microsoft/signatures
{
  cat "$signatures/word-table.htm"
  cat <<'SCRIPT'
<script>
document.title = [...document.querySelectorAll("tr")]
  .map(row => [...row.cells].map(cell => cell.innerText.trim().split(/\s+/).join(" ")).join("/"))
  .join(" | ");
</script>
SCRIPT
} >"$signatures/render-check.htm"
title=$(chromium --headless --no-sandbox --disable-gpu --virtual-time-budget=5000 \
  --dump-dom "file://$signatures/render-check.htm" 2>/dev/null | grep -o '<title>[^<]*</title>' || true)
rows=${title#<title>}
rows=${rows%</title>}
check "Chromium shows only the table rows that hold a value" \
  "$([ "$rows" = "Name:/Jane Doe Engineer | Phone:/+1 555 0100" ] && echo 0 || echo 1)" "rows: ${rows:-none}"

# The plain text made from a web page against the text Chromium renders of it: pages as
# Word saves them (the sample, a label/value table, lists, links and references), each
# deployed without a .txt. Chromium's side is the page's innerText once each link
# carries its address as pennrove writes it (after its text, in angle brackets, unless
# the text says it). Both are compared line by line with no-break spaces as blanks,
# blank lines and the blanks around lines dropped, and each line cut where cells meet
# (Chromium's TAB, pennrove's two blanks) or a run of blanks stands, as innerText keeps
# the blank lines around paragraphs and puts cells on one line where pennrove may not.
plain=$work/plain
mkdir -p "$plain/templates"
cp -r examples/acme "$plain/templates/acme"
rm "$plain/templates/acme/acme.txt"
cp -r tests/render/word-table tests/render/word-lists tests/render/word-links "$plain/templates/"
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
for page in acme word-table word-lists word-links; do
  home=$plain/$page
  mkdir -p "$home"
  HOME=$home XDG_DATA_HOME=$home/data "$build"/pennrove "/PATH:$plain/templates/$page" "/DOMAIN:$address" \
    /SEARCH:sAMAccountName "/VALUE-displayName:Jane Doe" "/VALUE-title:Head of Sales & Marketing" \
    "/VALUE-mobile:+1 555 0199" "/VALUE-telephoneNumber:+1 555 0100" /VALUE-department: \
    /VALUE-facsimileTelephoneNumber: >"$home/run.log"
  signatures=$home/data/microsoft/signatures
  {
    cat "$signatures/$page.htm"
    cat <<'SCRIPT'
<script>
for (const link of document.querySelectorAll("a[href]")) {
  const address = link.getAttribute("href").trim(), text = link.innerText.trim();
  if (address.startsWith("#") || text === address || address.toLowerCase() === "mailto:" + text.toLowerCase()) continue;
  link.append((text ? " " : "") + "<" + address + ">");
}
const shown = document.body.innerText, out = document.createElement("pre");
out.id = "rendered-text";
out.textContent = JSON.stringify(shown);
document.body.replaceChildren(out);
</script>
SCRIPT
  } >"$signatures/render-check.htm"
  chromium --headless "${sandbox[@]}" --disable-gpu --virtual-time-budget=5000 \
    --dump-dom "file://$signatures/render-check.htm" 2>/dev/null >"$home/dom.htm" || true
  rm "$signatures/render-check.htm"
  result=$(python3 - "$signatures/$page.txt" "$home/dom.htm" <<'PYTHON'
import html, json, re, sys
made, dom = open(sys.argv[1], 'rb').read(), open(sys.argv[2], encoding='utf-8').read()
if made.startswith(b'\xff\xfe'):
    made = made[2:].decode('utf-16-le')
else:
    try:
        made = made.decode('utf-8').removeprefix('\ufeff')
    except UnicodeDecodeError:
        made = made.decode('cp1252')
found = re.search(r'<pre id="rendered-text">(.*?)</pre>', dom, re.S)
rendered = json.loads(html.unescape(found.group(1))) if found else ''
def lines(text):
    pieces = re.split(r'\t| {2,}|\r?\n', text.replace('\u00a0', ' '))
    return [piece.strip() for piece in pieces if piece.strip()]
ours, theirs = lines(made), lines(rendered)
if ours == theirs:
    print(f'0 {len(ours)} lines the same')
else:
    at = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b), min(len(ours), len(theirs)))
    print(f'1 line {at + 1}: pennrove {ours[at:at + 3]}, Chromium {theirs[at:at + 3]}')
PYTHON
  )
  check "$page: the made plain text is the text Chromium renders" "${result%% *}" "${result#* }"
done

echo "$failures check(s) failed"
[ "$failures" = 0 ]
