#include "qor-viewer/decodificacao/codecs.hpp"

#include <cstdlib>
#include <cstring>

#include "qor-base/log.hpp"
#include "qor-video/decodificador/decodificador_h264.hpp"

namespace qor::viewer {

namespace {

constexpr std::string_view kAlvo = "qor_viewer::decodificacao";

bool ligada(const char* variavel) {
  const char* v = std::getenv(variavel);
  return v != nullptr && std::strcmp(v, "1") == 0;
}

std::vector<proto::CodecKind> sondar() {
  if (medir_sem_decodificar()) {
    QOR_LOG_WARN(kAlvo,
                 "QOR_MEDIR_SEM_DECODIFICAR=1: anunciando H.264 SEM decodificar. Só serve para medir a entrega do "
                 "host; a imagem não será produzida.");
    return {proto::CodecKind::H264};
  }
  std::vector<proto::CodecKind> candidatos{proto::CodecKind::H264};
  if (ligada("QOR_SEM_H264")) {
    QOR_LOG_WARN(kAlvo, "QOR_SEM_H264=1: o H.264 não será anunciado; esta sessão usa VP8 por software");
    std::erase(candidatos, proto::CodecKind::H264);
  }
  std::vector<proto::CodecKind> lista;
  for (auto codec : candidatos) {
    auto decoder = criar_decoder(codec, kLarguraInicial, kAlturaInicial);
    if (decoder)
      lista.push_back(codec);
    else
      QOR_LOG_INFO(kAlvo, "esta máquina não decodifica", log::campo("codec", nome_mime(codec)),
                   log::campo("erro", decoder.error()));
  }
  return lista;
}

}  // namespace

std::string_view nome_mime(proto::CodecKind codec) {
  return codec == proto::CodecKind::H264 ? "video/H264" : "video/VP8";
}

bool medir_sem_decodificar() {
  static const bool medir = ligada("QOR_MEDIR_SEM_DECODIFICAR");
  return medir;
}

std::vector<proto::CodecKind> codecs_decodificaveis() {
  static const std::vector<proto::CodecKind> lista = sondar();
  return lista;
}

std::string texto_dos_codecs(std::span<const proto::CodecKind> codecs) {
  if (codecs.empty()) return "nenhum codec";
  std::string texto;
  for (auto codec : codecs) {
    if (!texto.empty()) texto += ", ";
    texto += nome_mime(codec);
  }
  return texto;
}

std::expected<std::unique_ptr<video::Decodificador>, ErroDoViewer> criar_decoder(proto::CodecKind codec,
                                                                                 std::uint32_t largura,
                                                                                 std::uint32_t altura) {
  if (codec == proto::CodecKind::Vp8) {
    auto lista = codecs_decodificaveis();
    return std::unexpected(erro_do_viewer::CodecNaoDecodificavel{std::string(nome_mime(codec)), texto_dos_codecs(lista)});
  }
  auto decoder = video::DecodificadorH264::novo(largura, altura);
  if (!decoder) return std::unexpected(ErroDoViewer(decoder.error()));
  return std::move(*decoder);
}

}  // namespace qor::viewer
