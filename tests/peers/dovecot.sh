#!/usr/bin/env bash
# dovecot.sh start DIR [no-move | no-uidplus | no-esearch | no-archive | oauth2 INTROSPECTION_URL CA_FILE] | stop DIR
# A private Dovecot on 127.0.0.1 with IMAP over TLS from the first byte on a free port (written to
# DIR/port), the user alice (also reachable as alice@example.org) / password "s3cret \"q\"" with a maildir, special-use folders, and the
# certificates of make-certs.sh. A second user, bruno (also bruno@example.org), has the same password
# and a maildir of his own, for tests that connect two accounts. "no-move" removes MOVE from the announced capabilities,
# "no-uidplus" removes UIDPLUS, "no-esearch" ESEARCH and what builds on it; "no-archive" leaves out
# the archive folder.
# "oauth2" also offers AUTHENTICATE XOAUTH2 for the user outlook@example.org: Dovecot hands each
# bearer token to INTROSPECTION_URL (GET with "Authorization: Bearer <token>", the server trusted
# through CA_FILE) and accepts it when the answer says {"active": true, "email": <the user>}.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmd=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)

if [ "$cmd" = stop ]; then
    pid=$(cat "$dir/run/master.pid" 2>/dev/null || true)
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
        [ -f "$dir/run/master.pid" ] || exit 0
        sleep 0.05
    done
    exit 0
fi

"$here/make-certs.sh" "$dir/certs"
port=$(/usr/bin/python3 "$here/free-port.py")
mkdir -p "$dir/run" "$dir/state" "$dir/home/alice" "$dir/home/bruno"
if ((EUID == 0)); then
    # Dovecot refuses to keep mail as root: alice's mail and the unprivileged processes are nobody's.
    uid=65534 gid=65534 internal_user=nobody internal_group=dovecot
    chmod 755 "$dir" # the auth process (nobody) reads the passwd file; parents need +x too
    chown -R "$uid:$gid" "$dir/home"
    own_user=""
else
    # Without root every process and alice's mail belong to the caller, and nothing can chroot.
    uid=$(id -u) gid=$(id -g) internal_user=$(id -un) internal_group=$(id -gn)
    own_user="first_valid_uid = $uid
first_valid_gid = $gid
service anvil {
  chroot =
}
service imap-login {
  chroot =
}"
fi
printf 'alice:{PLAIN}s3cret "q":%s:%s::%s/home/alice\n' "$uid" "$gid" "$dir" > "$dir/passwd"
# The same mailbox under the full address, for sign-ins that use the address as the user name.
printf 'alice@example.org:{PLAIN}s3cret "q":%s:%s::%s/home/alice\n' "$uid" "$gid" "$dir" >> "$dir/passwd"
printf 'bruno:{PLAIN}s3cret "q":%s:%s::%s/home/bruno\n' "$uid" "$gid" "$dir" >> "$dir/passwd"
printf 'bruno@example.org:{PLAIN}s3cret "q":%s:%s::%s/home/bruno\n' "$uid" "$gid" "$dir" >> "$dir/passwd"
capability=""
mechanisms="plain login"
oauth2=""
if [ "${3:-}" = oauth2 ]; then
    mkdir -p "$dir/home/outlook"
    # Owned as alice's mail is: by nobody under root, else by the caller (who may not chown).
    if ((EUID == 0)); then
        chown -R "$uid:$gid" "$dir/home"
    fi
    # No password works for this user: it signs in only with a token.
    printf 'outlook@example.org:{PLAIN}%s:%s:%s::%s/home/outlook\n' "$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')" "$uid" "$gid" "$dir" >> "$dir/passwd"
    cat > "$dir/oauth2.conf" <<OAUTH
introspection_mode = auth
introspection_url = $4
username_attribute = email
active_attribute = active
active_value = true
tls_ca_cert_file = $5
OAUTH
    mechanisms="plain login xoauth2"
    oauth2="passdb {
  driver = oauth2
  mechanisms = xoauth2
  args = $dir/oauth2.conf
}"
fi
# "no-archive" leaves out the archive folder, for clients that must create one.
archive='  mailbox Archive {
    special_use = \Archive
    auto = subscribe
  }'
if [ "${3:-}" = no-archive ]; then
    archive=''
fi
if [ "${3:-}" = no-move ]; then
    capability='imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT SORT=DISPLAY THREAD=REFERENCES THREAD=REFS THREAD=ORDEREDSUBJECT MULTIAPPEND URL-PARTIAL CATENATE UNSELECT CHILDREN NAMESPACE UIDPLUS LIST-EXTENDED I18NLEVEL=1 CONDSTORE QRESYNC ESEARCH ESORT SEARCHRES WITHIN CONTEXT=SEARCH LIST-STATUS BINARY SPECIAL-USE'
fi
if [ "${3:-}" = no-uidplus ]; then
    capability='imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE MOVE SORT SORT=DISPLAY THREAD=REFERENCES THREAD=REFS THREAD=ORDEREDSUBJECT MULTIAPPEND URL-PARTIAL CATENATE UNSELECT CHILDREN NAMESPACE LIST-EXTENDED I18NLEVEL=1 CONDSTORE QRESYNC ESEARCH ESORT SEARCHRES WITHIN CONTEXT=SEARCH LIST-STATUS BINARY SPECIAL-USE'
fi
# "no-esearch" announces neither ESEARCH nor the extensions built on it, as servers without it do.
if [ "${3:-}" = no-esearch ]; then
    capability='imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE MOVE SORT SORT=DISPLAY THREAD=REFERENCES THREAD=REFS THREAD=ORDEREDSUBJECT MULTIAPPEND URL-PARTIAL CATENATE UNSELECT CHILDREN NAMESPACE UIDPLUS LIST-EXTENDED I18NLEVEL=1 CONDSTORE QRESYNC WITHIN LIST-STATUS BINARY SPECIAL-USE'
fi
cat > "$dir/dovecot.conf" <<CONF
instance_name = corvella-test-$$-$port
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = required
ssl_cert = <$dir/certs/server.pem
ssl_key = <$dir/certs/server.key
ssl_min_protocol = TLSv1.2
auth_mechanisms = $mechanisms
disable_plaintext_auth = no
stats_writer_socket_path =
mail_location = maildir:~/Maildir
mail_fsync = never
default_internal_user = $internal_user
default_internal_group = $internal_group
default_login_user = $internal_user
passdb {
  driver = passwd-file
  mechanisms = plain login
  args = scheme=PLAIN $dir/passwd
}
$oauth2
userdb {
  driver = passwd-file
  args = $dir/passwd
}
service imap-login {
  inet_listener imap {
    port = 0
  }
  inet_listener imaps {
    port = $port
    ssl = yes
  }
}
namespace inbox {
  inbox = yes
  separator = /
$archive
  mailbox Drafts {
    special_use = \Drafts
    auto = subscribe
  }
  mailbox Sent {
    special_use = \Sent
    auto = subscribe
  }
  mailbox Junk {
    special_use = \Junk
    auto = subscribe
  }
  mailbox Trash {
    special_use = \Trash
    auto = subscribe
  }
}
$own_user
$capability
CONF
# Debian keeps it in /usr/sbin, which is not on a normal user's PATH.
/usr/sbin/dovecot -c "$dir/dovecot.conf"
for _ in $(seq 1 100); do
    if /usr/bin/python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null; then
        "$here/watch-owner.sh" "$(cat "$dir/run/master.pid" 2>/dev/null || true)"
        echo "$port" > "$dir/port"
        echo "$port"
        exit 0
    fi
    sleep 0.05
done
echo "dovecot did not start" >&2
cat "$dir/dovecot.log" >&2 || true
exit 1
