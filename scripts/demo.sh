#!/usr/bin/env bash
# Shows pennrove at work on a throwaway folder: the usage text, then an update run
# that deploys the sample template examples/acme for the current user, with the user's
# data from a throwaway local directory server (the test directory), and makes it the
# default signature. Prints the resulting plain-text signature, the user's photo as the
# web page names it and the picture beside it, the same for a user without a mobile
# number and without a photo (whose conditional Mobile line and photo vanish), then the
# rules file examples/rules.ini (three templates chosen by group, department and mail
# account) previewed for two users of different departments, its spring banner (an
# insert) previewed on a day inside and a day after its window, the rules run for the
# current user, whose profile by then holds two mailboxes of the directory (the user's
# own and the shared Info Desk), each getting its own filled copy of examples/mailbox,
# every user of the directory published into one folder with its gallery (and published
# again, writing nothing), and the registry store; last, the sample deployed to a throwaway
# Thunderbird profile with two identities, and the prefs it set there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-config.sh
pennrove_configure release
cmake --build build/release -j"$(nproc)" --target pennrove pennrove_test_directory

demo=$(mktemp -d /tmp/pennrove-demo.XXXXXX)
export HOME=$demo/home XDG_DATA_HOME=$demo/home/data
cp build/release/pennrove examples/Pennrove.ini "$demo/"

# The directory server runs until its standard input closes.
coproc DIRECTORY { exec build/release/tests/pennrove_test_directory; }
cleanup() {
  exec {DIRECTORY[1]}>&- 2>/dev/null || true
  wait "$DIRECTORY_PID" 2>/dev/null || true
  rm -rf "$demo"
}
trap cleanup EXIT
read -r address _ <&"${DIRECTORY[0]}"

# The mail client's registry as a fresh Outlook 2016 profile leaves it.
registry=$XDG_DATA_HOME/pennrove/registry
mkdir -p "$registry"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n@="Outlook.Application.16"\r\n' \
  >"$registry/HKEY_CLASSES_ROOT.reg"
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Windows Messaging Subsystem\Profiles\Outlook\9375CFF0413111d3B88A00104B2A6676\00000001]' \
  '"Account Name"="demo@corp.example"' '"MAPI Provider"=dword:00000005' '' \
  '[HKEY_CURRENT_USER\Software\Microsoft\Office\16.0\Common\MailSettings]' '' \
  '[HKEY_CURRENT_USER\Software\Microsoft\Office\16.0\Outlook]' '"DefaultProfile"="Outlook"' '' \
  '[HKEY_CURRENT_USER\Software\Microsoft\Office\16.0\Outlook\Profiles\Outlook\9375CFF0413111d3B88A00104B2A6676\00000002]' \
  '"Account Name"="demo@corp.example"' >"$registry/HKEY_CURRENT_USER.reg"

# A signature file as UTF-8 for this terminal: pennrove writes plain text as UTF-16
# with its mark, as UTF-8, or (an ASCII template) in Windows-1252, as Outlook does.
show_text() {
  if [ "$(head -c2 "$1" | od -An -tx1 | tr -d ' \n')" = fffe ]; then
    iconv -f UTF-16 -t UTF-8 "$1"
  elif iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1; then
    cat "$1"
  else
    iconv -f WINDOWS-1252 -t UTF-8 "$1"
  fi | tr -d '\r'
}

echo "== pennrove /?"
"$demo/pennrove" /?
echo
echo "== pennrove /PATH:examples/acme /APPLY /REPLY /FORCE /DOMAIN:$address /VALUE-mobile:\"+1 555 0199\""
"$demo/pennrove" "/PATH:$PWD/examples/acme" /APPLY /REPLY /FORCE "/DOMAIN:$address" "/VALUE-mobile:+1 555 0199"
echo
echo "== the plain-text signature, $XDG_DATA_HOME/microsoft/signatures/acme.txt"
show_text "$XDG_DATA_HOME/microsoft/signatures/acme.txt"
echo
echo "== the user's photo (thumbnailPhoto) in acme.htm, and the picture in the companion folder"
show_photo() {
  grep 'src=' "$XDG_DATA_HOME/microsoft/signatures/acme.htm" | tr -d '\r'
  for picture in "$XDG_DATA_HOME"/microsoft/signatures/acme_files/*Photo.*; do
    [ -e "$picture" ] || { echo "  (no photo file)"; continue; }
    echo "  acme_files/${picture##*/}: $(wc -c <"$picture") bytes, starting $(head -c 8 "$picture" | od -An -tx1 | tr -s ' ')"
  done
  echo "  acme.rtf: $(grep -c '{\\pict\\' "$XDG_DATA_HOME/microsoft/signatures/acme.rtf" || true) embedded picture(s)"
}
show_photo
echo
echo "== the same for a user without a mobile number and without a photo: the conditional"
echo "== line %?mobile% and the paragraph of %?thumbnailPhoto% vanish"
echo "== pennrove /PATH:examples/acme /APPLY /REPLY /FORCE /DOMAIN:$address /VALUE-mobile: /VALUE-thumbnailPhoto:"
"$demo/pennrove" "/PATH:$PWD/examples/acme" /APPLY /REPLY /FORCE "/DOMAIN:$address" "/VALUE-mobile:" \
  "/VALUE-thumbnailPhoto:"
echo
show_text "$XDG_DATA_HOME/microsoft/signatures/acme.txt"
echo
show_photo
echo
echo "== one rules file for the whole organisation, previewed for two users of different departments"
for login in sid.sales sue.support; do
  echo "== pennrove /RULES:examples/rules.ini /DOMAIN:$address /PREVIEW:<folder> /USER:$login"
  "$demo/pennrove" "/RULES:$PWD/examples/rules.ini" "/DOMAIN:$address" "/PREVIEW:$demo/preview-$login" "/USER:$login"
  echo
done
echo "== the plain-text signature sid.sales would get, sales.txt"
show_text "$demo/preview-sid.sales/sales/sales.txt"
echo
echo "== the spring banner (an insert of examples/rules.ini, in force 1 March to 30 April 2027) in sid.sales's"
echo "== signature on a day inside its window and on a day after it"
for day in 2027-03-15 2027-06-01; do
  echo "== pennrove /RULES:examples/rules.ini /DOMAIN:$address /PREVIEW:<folder> /USER:sid.sales /DATE:$day"
  "$demo/pennrove" "/RULES:$PWD/examples/rules.ini" "/DOMAIN:$address" "/PREVIEW:$demo/banner-$day" \
    /USER:sid.sales "/DATE:$day" | grep -E '^(Insert|Template) |^%banner%'
  echo "-- sales.txt on $day:"
  show_text "$demo/banner-$day/sales/sales.txt"
  echo "-- the banner's picture: $(cd "$demo/banner-$day/sales" && find sales_files -type f 2>/dev/null || true)"
  echo
done
echo "== two more accounts in the Outlook profile: the user's own mailbox and the shared Info Desk"
printf '%s\r\n' '' \
  '[HKEY_CURRENT_USER\Software\Microsoft\Office\16.0\Outlook\Profiles\Outlook\9375CFF0413111d3B88A00104B2A6676\00000003]' \
  '"Account Name"="current.user@corp.example"' '' \
  '[HKEY_CURRENT_USER\Software\Microsoft\Office\16.0\Outlook\Profiles\Outlook\9375CFF0413111d3B88A00104B2A6676\00000004]' \
  '"Account Name"="info@corp.example"' >>"$registry/HKEY_CURRENT_USER.reg"
echo "== pennrove /RULES:examples/rules.ini /DOMAIN:$address (the current user, department Quality)"
"$demo/pennrove" "/RULES:$PWD/examples/rules.ini" "/DOMAIN:$address"
echo
echo "== a copy of examples/mailbox for each mailbox, each filled from its own entry"
for mailbox in current.user@corp.example info@corp.example; do
  echo "-- mailbox ($mailbox).txt:"
  show_text "$XDG_DATA_HOME/microsoft/signatures/mailbox ($mailbox).txt"
done
echo
echo "== every user's signatures at once, for review, the web and the Outlook add-in:"
echo "== pennrove /PUBLISH:<folder> /RULES:examples/rules.ini /DOMAIN:$address"
"$demo/pennrove" "/PUBLISH:$demo/published" "/RULES:$PWD/examples/rules.ini" "/DOMAIN:$address"
echo "-- the published folder, and sid.sales's signatures.json:"
(cd "$demo/published" && find . -maxdepth 2 -not -name '.pennrove-*' | sort | sed -n '1,12p')
tr -d '\r' <"$demo/published/sid.sales@corp.example/signatures.json"
echo "-- the gallery: open $demo/published/index.html in a browser (the demo folder goes when the demo ends)"
echo "== a second publish with nothing new writes nothing:"
"$demo/pennrove" "/PUBLISH:$demo/published" "/RULES:$PWD/examples/rules.ini" "/DOMAIN:$address" | tail -2
echo
echo "== the registry store, $registry/HKEY_CURRENT_USER.reg"
tr -d '\r' <"$registry/HKEY_CURRENT_USER.reg"
echo
echo "== Thunderbird: a throwaway profile with two identities in ~/.thunderbird"
profile=$HOME/.thunderbird/demo.default
mkdir -p "$profile"
printf '[Profile0]\nName=default\nIsRelative=1\nPath=demo.default\nDefault=1\n' >"$HOME/.thunderbird/profiles.ini"
printf 'user_pref("%s", "%s");\n' mail.accountmanager.accounts account1 mail.account.account1.identities id1,id2 \
  mail.identity.id1.useremail current.user@corp.example mail.identity.id2.useremail sales@corp.example \
  >"$profile/prefs.js"
echo "== pennrove /PATH:examples/acme /APPLY /REPLY /CLIENT:thunderbird /DOMAIN:$address"
"$demo/pennrove" "/PATH:$PWD/examples/acme" /APPLY /REPLY /CLIENT:thunderbird "/DOMAIN:$address"
echo
echo "== the prefs it set, in pennrove's block of $profile/user.js (Thunderbird reads it at its next start)"
cat "$profile/user.js"
echo
echo "== the pictures of the deployed page, by absolute file URL"
grep -o 'src="[^"]*"' "$profile/pennrove/acme.htm"
