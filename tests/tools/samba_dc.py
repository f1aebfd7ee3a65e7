#!/usr/bin/python3
# A throwaway Active Directory domain controller (Samba's) on loopback, for the tests
# and benchmarks that need the real thing: nested groups, primary groups, tokenGroups
# and the in-chain matching rule. Its ports are fixed (389, 88), so it runs, with the
# command it serves, in a network and mount namespace of its own, which keeps it away
# from the machine and from other suites.
#
# Usage (as root): samba_dc.py [--log-searches] <cache folder> <program> [arguments...]
#
# The domain is provisioned once into <cache folder>/domain (tens of seconds; again when
# this script changes) and copied for each use, so a run never sees another's changes;
# the copy is mounted over the cached folder, where the domain's own files name their
# paths. The program runs with:
#   PENNROVE_SAMBA_DC        the server's address, 127.0.0.1
#   PENNROVE_SAMBA_LOG       the server's log; with --log-searches, one "LDAP Query:"
#                            line per search
#   PENNROVE_SAMBA_PID       the server's process id (its children do its work too)
#   PENNROVE_SAMBA_TICKETS   a folder of Kerberos credential caches, one per user below
#   KRB5_CONFIG              a krb5.conf that names the server's KDC only
# and its exit status is this script's.
#
# The domain corp.example (base DC=corp,DC=example), users in CN=Users:
#   anna   in Berlin Sales, which is in Europe Sales, which is in Sales Team (A in B in
#          C); directly in Newsletter (a distribution group)
#   pete   primary group Staff (not Domain Users, of which he is no member at all)
#   bulk   in the first 39 of the bulk groups, for the benchmarks
#   filler in the other bulk groups, so that a search over every group has work to do
# and BULK_GROUPS groups "Bulk Group <n>" in OU=Bulk. For the values of other entries,
# anna has a mail address, an alias and a manager (mona); two shared mailboxes, disabled
# accounts as Exchange makes them, have addresses, a department and a phone number of
# their own: "info", renamed Front Desk (its old mail value stale beside its new
# primary address), managed by sam, and "team", which is delegated to anna through
# Exchange's msExchDelegateListLink (the schema gains it with its back link
# msExchDelegateListBL).
import fcntl
import hashlib
import inspect
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

REALM = "CORP.EXAMPLE"
DOMAIN = "CORP"
BASE = "DC=corp,DC=example"
ADMIN_PASSWORD = "Adm1n-Pass!"
USER_PASSWORD = "Us3r-Pass!"
USERS = ["anna", "pete", "bulk", "filler"]
BULK_GROUPS = 5000
BULK_MEMBERSHIPS = 39


# What the cached domain was made by: a change to it provisions anew.
def script_stamp():
    made_by = "".join(inspect.getsource(step) for step in [provision, populate, add_delegation_schema,
                                                            add_mailboxes])
    made_by += repr([REALM, DOMAIN, ADMIN_PASSWORD, USER_PASSWORD, USERS, BULK_GROUPS, BULK_MEMBERSHIPS])
    return hashlib.sha256(made_by.encode()).hexdigest()


def provision(target):
    subprocess.run(
        ["/usr/bin/python3", "/usr/bin/samba-tool", "domain", "provision", "--realm=" + REALM,
         "--domain=" + DOMAIN, "--server-role=dc", "--dns-backend=NONE", "--use-rfc2307",
         "--targetdir=" + target, "--adminpass=" + ADMIN_PASSWORD,
         "--option=server services = ldap kdc", "--option=interfaces = lo",
         "--option=bind interfaces only = yes", "--option=pid directory = " + target + "/run"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    populate(target)


# Exchange's pair of linked attributes by which a mailbox names the users Outlook opens
# it for (automapping), the back link on each user; our own identifiers, as the tests
# need only the names.
def add_delegation_schema(sam, ldb):
    schema = sam.get_schema_basedn()
    for name, oid, link in [("msExchDelegateListLink", "1.3.6.1.4.1.32473.1.1", "1.2.840.113556.1.2.50"),
                            ("msExchDelegateListBL", "1.3.6.1.4.1.32473.1.2", "1.3.6.1.4.1.32473.1.1")]:
        sam.add({"dn": "CN=%s,%s" % (name, schema), "objectClass": "attributeSchema", "lDAPDisplayName": name,
                 "adminDisplayName": name, "attributeID": oid, "linkID": link, "attributeSyntax": "2.5.5.1",
                 "oMSyntax": "127", "oMObjectClass": b"\x2b\x0c\x02\x87\x73\x1c\x00\x85\x4a",
                 "isSingleValued": "FALSE"})
        sam.set_schema_update_now()
    user = ldb.Message(ldb.Dn(sam, "CN=User,%s" % schema))
    user["mayContain"] = ldb.MessageElement(["msExchDelegateListLink", "msExchDelegateListBL"],
                                            ldb.FLAG_MOD_ADD, "mayContain")
    sam.modify(user)
    sam.set_schema_update_now()


def add_mailboxes(sam, ldb):
    users = "CN=Users," + BASE
    disabled = "514"  # a normal account that cannot log on
    for name, values in [
            ("mona", {"displayName": "Mona Manager", "title": "Head of Sales", "telephoneNumber": "+1 555 0150"}),
            ("sam", {"displayName": "Sam Boss", "title": "Office Manager", "telephoneNumber": "+1 555 0160"}),
            ("info", {"displayName": "Front Desk", "mail": "info@corp.example",
                      "proxyAddresses": ["SMTP:Front.Desk@corp.example", "smtp:info@corp.example"],
                      "department": "Reception", "telephoneNumber": "+1 555 0111",
                      "manager": "CN=sam," + users}),
            ("team", {"displayName": "Sales Team", "mail": "team@corp.example",
                      "proxyAddresses": ["SMTP:team@corp.example"], "department": "Sales",
                      "telephoneNumber": "+1 555 0112", "msExchDelegateListLink": "CN=anna," + users})]:
        sam.add(dict(values, dn="CN=%s,%s" % (name, users), objectClass="user", sAMAccountName=name,
                     userAccountControl=disabled))
    anna = ldb.Message(ldb.Dn(sam, "CN=anna," + users))
    for name, value in [("displayName", "Anna Berg"), ("mail", "anna.berg@corp.example"),
                        ("proxyAddresses", ["SMTP:anna.berg@corp.example", "smtp:anna@corp.example"]),
                        ("department", "Sales"), ("telephoneNumber", "+1 555 0100"),
                        ("manager", "CN=mona," + users)]:
        anna[name] = ldb.MessageElement(value, ldb.FLAG_MOD_REPLACE, name)
    sam.modify(anna)


def populate(target):
    sys.path.insert(0, "/usr/lib/python3/dist-packages")
    import ldb
    from samba.auth import system_session
    from samba.dcerpc import security
    from samba.dsdb import GTYPE_DISTRIBUTION_GLOBAL_GROUP
    from samba.param import LoadParm
    from samba.ndr import ndr_unpack
    from samba.samdb import SamDB

    lp = LoadParm()
    lp.load(target + "/etc/smb.conf")
    lp.set("dsdb:schema update allowed", "true")
    sam = SamDB(url=target + "/private/sam.ldb", session_info=system_session(), lp=lp)
    for user in USERS:
        sam.newuser(user, USER_PASSWORD)
        sam.setexpiry("(sAMAccountName=%s)" % user, 0, no_expiry_req=True)
    sam.setexpiry("(sAMAccountName=Administrator)", 0, no_expiry_req=True)
    for group in ["Sales Team", "Europe Sales", "Berlin Sales", "Staff"]:
        sam.newgroup(group)
    sam.newgroup("Newsletter", grouptype=GTYPE_DISTRIBUTION_GLOBAL_GROUP)
    sam.add_remove_group_members("Sales Team", ["Europe Sales"])
    sam.add_remove_group_members("Europe Sales", ["Berlin Sales"])
    sam.add_remove_group_members("Berlin Sales", ["anna"])
    sam.add_remove_group_members("Newsletter", ["anna"])
    # A primary group must hold the user first; the old one (Domain Users) then holds
    # the user as a plain member, which the user leaves.
    sam.add_remove_group_members("Staff", ["pete"])
    staff = sam.search(BASE, expression="(sAMAccountName=Staff)", attrs=["objectSid"])[0]
    rid = str(ndr_unpack(security.dom_sid, staff["objectSid"][0])).split("-")[-1]
    pete = ldb.Message(ldb.Dn(sam, "CN=pete,CN=Users," + BASE))
    pete["primaryGroupID"] = ldb.MessageElement(rid, ldb.FLAG_MOD_REPLACE, "primaryGroupID")
    sam.modify(pete)
    sam.add_remove_group_members("Domain Users", ["pete"], add_members_operation=False)
    add_delegation_schema(sam, ldb)
    add_mailboxes(sam, ldb)

    # The names a directory client may ask a service ticket for on a loopback address.
    dc = sam.search(BASE, expression="(userAccountControl:1.2.840.113556.1.4.803:=8192)", attrs=["dn"])[0]
    spns = ldb.Message(dc.dn)
    spns["servicePrincipalName"] = ldb.MessageElement(
        ["ldap/127.0.0.1", "ldap/localhost", "ldap/" + socket.gethostname()], ldb.FLAG_MOD_ADD,
        "servicePrincipalName")
    try:
        sam.modify(spns)
    except ldb.LdbError:  # one of the names is there already: add them one by one
        for name in spns["servicePrincipalName"]:
            one = ldb.Message(dc.dn)
            one["servicePrincipalName"] = ldb.MessageElement(name, ldb.FLAG_MOD_ADD, "servicePrincipalName")
            try:
                sam.modify(one)
            except ldb.LdbError:
                pass

    sam.transaction_start()
    try:
        sam.add({"dn": "OU=Bulk," + BASE, "objectClass": "organizationalUnit"})
        for n in range(BULK_GROUPS):
            name = "Bulk Group %04d" % n
            sam.add({"dn": "CN=%s,OU=Bulk,%s" % (name, BASE), "objectClass": "group",
                     "sAMAccountName": name,
                     "member": "CN=%s,CN=Users,%s" % ("bulk" if n < BULK_MEMBERSHIPS else "filler", BASE)})
        sam.transaction_commit()
    except Exception:
        sam.transaction_cancel()
        raise


def cached_domain(cache):
    os.makedirs(cache, exist_ok=True)
    target = os.path.join(cache, "domain")
    stamp_path = os.path.join(cache, "stamp")
    with open(os.path.join(cache, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        stamp = script_stamp()
        if os.path.exists(stamp_path) and open(stamp_path).read() == stamp and os.path.isdir(target):
            return target
        shutil.rmtree(target, ignore_errors=True)
        if os.path.exists(stamp_path):
            os.remove(stamp_path)
        provision(target)
        with open(stamp_path, "w") as out:
            out.write(stamp)
    return target


def wait_for_port(port, seconds, server):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if server.poll() is not None:
            return False
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.1)
    return False


def get_ticket(user, password, environment):
    # A server that has just opened its ports may not answer Kerberos yet on a loaded
    # machine ("Cannot contact any KDC"): asked again for up to 60 seconds.
    deadline = time.monotonic() + 60
    while True:
        done = subprocess.run(["kinit", user + "@" + REALM], input=(password + "\n").encode(),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=environment)
        if done.returncode == 0:
            return
        if time.monotonic() >= deadline:
            sys.stderr.write(done.stderr.decode(errors="replace"))
            raise subprocess.CalledProcessError(done.returncode, done.args)
        time.sleep(0.5)


def inside(cache, command, log_searches):
    # Ended from outside (a test's time limit), the server still goes, and the copy.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    target = os.path.join(cache, "domain")
    work = tempfile.mkdtemp(prefix="pennrove-samba-")
    server = None
    try:
        shutil.copytree(target, os.path.join(work, "domain"), symlinks=True)
        subprocess.run(["mount", "--bind", os.path.join(work, "domain"), target], check=True)
        log_path = os.path.join(work, "samba.log")
        with open(log_path, "wb") as log:
            # One process does the server's work, so its processor time is one figure;
            # the "LDAP Query:" line of each search comes at level 10 only, which costs
            # the server time too.
            server = subprocess.Popen(
                ["samba", "-i", "-M", "single", "-s", target + "/etc/smb.conf",
                 "--debuglevel=" + ("10" if log_searches else "1")],
                stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        if not (wait_for_port(389, 60, server) and wait_for_port(88, 60, server)):
            sys.stderr.write("samba did not start:\n" + open(log_path, errors="replace").read())
            return 1
        krb5 = os.path.join(work, "krb5.conf")
        with open(krb5, "w") as out:
            out.write("[libdefaults]\n default_realm = %s\n dns_lookup_kdc = false\n dns_lookup_realm = false\n"
                      " rdns = false\n udp_preference_limit = 1\n[realms]\n %s = {\n  kdc = 127.0.0.1\n }\n" % (REALM, REALM))
        tickets = os.path.join(work, "tickets")
        os.makedirs(tickets)
        environment = dict(os.environ, KRB5_CONFIG=krb5, PENNROVE_SAMBA_DC="127.0.0.1",
                           PENNROVE_SAMBA_LOG=log_path, PENNROVE_SAMBA_PID=str(server.pid),
                           PENNROVE_SAMBA_TICKETS=tickets)
        for user, password in [(u, USER_PASSWORD) for u in USERS] + [("Administrator", ADMIN_PASSWORD)]:
            get_ticket(user, password, dict(environment, KRB5CCNAME="FILE:" + os.path.join(tickets, user)))
        return subprocess.call(command, env=environment)
    finally:
        if server is not None and server.poll() is None:
            server.send_signal(signal.SIGTERM)
            try:
                server.wait(10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        subprocess.run(["umount", target], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


def main():
    arguments = sys.argv[1:]
    log_searches = arguments[:1] == ["--log-searches"]
    arguments = arguments[1:] if log_searches else arguments
    if len(arguments) >= 3 and arguments[0] == "--inside":
        return inside(os.path.abspath(arguments[1]), arguments[2:], log_searches)
    if len(arguments) < 2:
        sys.stderr.write("usage: samba_dc.py [--log-searches] <cache folder> <program> [arguments...]\n")
        return 2
    cache = os.path.abspath(arguments[0])
    cached_domain(cache)
    return subprocess.call(["unshare", "--net", "--mount", "--", "/usr/bin/python3", os.path.abspath(__file__)] +
                           (["--log-searches"] if log_searches else []) + ["--inside", cache] + arguments[1:])


if __name__ == "__main__":
    sys.exit(main())
