#!/usr/bin/env bash
# make-certs.sh DIR: a throw-away CA (DIR/ca.pem) and two server certificates signed by it:
# DIR/server.{pem,key} for localhost and 127.0.0.1, DIR/wrong.{pem,key} for another name.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
[ -f server.pem ] && [ -f wrong.pem ] && exit 0
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=Corvella test CA" \
    -keyout ca.key -out ca.pem -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
issue() { # name subjectAltName
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$1" -keyout "$1.key" -out "$1.csr" 2>/dev/null
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" > "$1.ext"
    openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "$1.ext" \
        -out "$1.pem" 2>/dev/null
}
issue server "DNS:localhost,IP:127.0.0.1"
issue wrong "DNS:other.example"
chmod 644 ./*.pem ./*.key
