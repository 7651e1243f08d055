#include "qor-host/captura/abrir_codificador.hpp"

#include <algorithm>
#include <string>

#include "qor-base/log.hpp"
#include "qor-video/codificador/codificador_h264.hpp"

namespace qor::host {

std::expected<std::unique_ptr<video::Codificador>, ErroDoHost> abrir_codificador(
    const proto::GeometriaDaTela& tela, std::uint32_t fps, std::uint32_t bitrate_kbps,
    std::span<const proto::CodecKind> anunciados) {
  if (!anunciados.empty() && std::ranges::find(anunciados, proto::CodecKind::H264) == anunciados.end()) {
    std::string lista = "[";
    for (auto c : anunciados) {
      if (lista.size() > 1) lista += ", ";
      lista += c == proto::CodecKind::H264 ? "H264" : "Vp8";
    }
    lista += "]";
    QOR_LOG_WARN("qor_host::captura", "quem está assistindo não anunciou H.264, e é o único que esta máquina produz",
                 log::campo_bruto("anunciados", lista));
  }
  auto c = video::CodificadorH264::novo(video::ConfigVideo{
      .largura = tela.largura, .altura = tela.altura, .bitrate_kbps = bitrate_kbps, .fps = fps,
      .somente_hardware = false});
  if (!c) return std::unexpected(ErroDoHost{ErroDoHost::Video{c.error()}});
  return std::move(*c);
}

std::vector<proto::CodecKind> codecs_produzidos() { return {proto::CodecKind::H264}; }

}  // namespace qor::host
