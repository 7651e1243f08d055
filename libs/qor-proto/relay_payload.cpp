#include "qor-proto/relay_payload.hpp"

#include "qor-base/log.hpp"

namespace qor::proto {

json::Valor relay_para_valor(const RelayPayload& p) { return json::para_valor(p); }

json::Resultado<RelayPayload> relay_de_valor(const json::Valor& v) { return json::de_valor<RelayPayload>(v); }

std::optional<RelayPayload> receber_payload_de_relay(const json::Valor& v) {
  auto p = relay_de_valor(v);
  if (!p) {
    QOR_LOG_WARN(kAlvoDeSinalizacao, "payload de relay incompatível; ignorando", log::campo("erro", p.error().texto()));
    return std::nullopt;
  }
  return std::move(*p);
}

}  // namespace qor::proto
