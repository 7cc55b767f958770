#pragma once
// The certificate and key the simulator's https port presents, built in from tls/cert.pem and
// tls/key.pem. A self-signed test certificate for the simulator's names under localhost and
// 127.0.0.1; nothing trusts it unless told to: the tests, the demo and the benchmarks give the
// browser engine its public key's hash (tls/spki-sha256.txt) and no other process trusts it.

namespace kiboro::marketsim {

extern const char* const kCertificatePem;
extern const char* const kPrivateKeyPem;

}  // namespace kiboro::marketsim
