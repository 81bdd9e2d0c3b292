// Making the test certificates with openssl and signing with osslsigncode.
#include "tests/signing/test_signer.h"

#include "tests/builder/scratch.h"

namespace signing {

namespace {

using foreign::Quote;

// A CA that may only issue certificates, and a leaf that may only sign code: what
// osslsigncode verify needs to accept the chain.
const char* const OpensslConfig = R"([req]
distinguished_name = name
prompt = no
[name]
CN = unused
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

}  // namespace

TestSigner::TestSigner(const std::string& folder) : folder_(folder) {
  scratch::WriteFile(folder + "/openssl.cnf", std::string(OpensslConfig));
  // In braces, so that the progress dots of every step land in the result, not on the terminal.
  made_ = foreign::Run(
      "{ cd " + Quote(folder) +
      " && openssl req -x509 -newkey rsa:2048 -nodes -config openssl.cnf -extensions ca -days 2"
      " -subj '/CN=Korvalin Test CA' -keyout ca.key -out ca.pem"
      " && openssl req -newkey rsa:2048 -nodes -config openssl.cnf -subj '/CN=Korvalin Test Signer'"
      " -keyout signer.key -out signer.csr"
      " && openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
      " -extfile openssl.cnf -extensions signer -out signer.pem; }");
}

foreign::Result TestSigner::Sign(const std::string& in, const std::string& out, const std::string& options) const {
  return foreign::Run("osslsigncode sign -h sha256 -n 'Korvalin Test' " + options + " -certs " +
                      Quote(folder_ + "/signer.pem") + " -key " + Quote(folder_ + "/signer.key") + " -in " + Quote(in) +
                      " -out " + Quote(out));
}

foreign::Result TestSigner::Verify(const std::string& path) const {
  return foreign::Run("osslsigncode verify -CAfile " + Quote(folder_ + "/ca.pem") + " -in " + Quote(path));
}

bool ToolsInstalled() {
  return foreign::Run("command -v openssl && command -v osslsigncode").status == 0;
}

}  // namespace signing
