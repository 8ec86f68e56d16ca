#!/usr/bin/env bash
# Makes a certificate authority of this machine's own and a server certificate it signs, in FOLDER:
#   ca.pem                   what clients trust (marlix-lobby --tls-ca FOLDER/ca.pem)
#   server.pem, server.key   what the server serves (marlix-lobbyd --tls-cert ... --tls-key ...)
# The certificate names the server's addresses and host names, 127.0.0.1 and localhost unless given.
# Files already in the folder are kept, so clients that trust the authority go on trusting it.
#   bash scripts/local-ca.sh FOLDER [ADDRESS-OR-HOST-NAME...]
set -euo pipefail
folder="$1"
shift
names=("$@")
[ ${#names[@]} -eq 0 ] && names=(127.0.0.1 localhost)

mkdir -p "$folder"
cd "$folder"
# The keys are secrets of the server's account alone.
umask 077
key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)

if [ ! -f ca.pem ] || [ ! -f ca.key ]; then
    openssl req -x509 "${key[@]}" -keyout ca.key -out ca.pem -days 3650 -subj "/CN=The Lobby local authority" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
fi

if [ ! -f server.pem ] || [ ! -f server.key ]; then
    alt=""
    for name in "${names[@]}"; do
        if [[ "$name" =~ ^[0-9.]+$ || "$name" == *:* ]]; then
            alt+="${alt:+,}IP:$name"
        else
            alt+="${alt:+,}DNS:$name"
        fi
    done
    openssl req -new "${key[@]}" -keyout server.key -out server.csr -subj "/CN=${names[0]}" 2>/dev/null
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 825 \
        -extfile <(printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' "$alt") 2>/dev/null
    rm -f server.csr ca.srl
fi
