#pragma once
/// A throw-away certificate authority for TLS tests.

#include <string>

#include "support/program.h"

namespace zindlebot::testing {

/// A CA and a server certificate it signed for `subjectAltName` (localhost and 127.0.0.1 by
/// default), made with openssl in a temporary folder that goes away with the object. Clients
/// trust the CA only when a test points SSL_CERT_FILE at `ca()`.
class TestCertificates {
 public:
  explicit TestCertificates(const std::string& subjectAltName = "DNS:localhost,IP:127.0.0.1");
  /// False when openssl failed; `error()` then says why.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  std::string ca() const { return dir_.path() + "/ca.pem"; }
  std::string serverCertificate() const { return dir_.path() + "/server.pem"; }
  std::string serverKey() const { return dir_.path() + "/server.key"; }

 private:
  TempDir dir_;
  std::string error_;
};

}  // namespace zindlebot::testing
