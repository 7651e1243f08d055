#include "qor-control/controle.hpp"

#include <cstring>

#include <fmt/format.h>

// The message's JSON tables live here: the codec is the only way in or out.
namespace qor::json {

using control::Controle;

template <>
struct Etiquetado<Controle> {
  static constexpr std::string_view nome = "Controle";
  static constexpr std::string_view chave = "t";
  static constexpr std::array<std::string_view, 26> nomes = {
      "entrada",           "nitidez",          "pedir_keyframe",     "nack",
      "redimensionou",     "ctrl_alt_del",     "bloquear_tela",      "qualidade",
      "teto_de_quadros",   "tela",             "telas_disponiveis",  "selecionar_tela",
      "ajustar_resolucao", "listar_diretorio", "conteudo_diretorio", "baixar_arquivo",
      "erro_fs",           "clipboard",        "arquivo",            "clipboard_arquivos_oferta",
      "clipboard_arquivos_pedido", "cursor",   "cursor_oculto",      "aviso",
      "chat",              "encerrando"};
};

template <>
struct Envelope<Controle::Entrada> {
  static constexpr auto membro = &Controle::Entrada::evento;
};
template <>
struct Envelope<Controle::Clipboard> {
  static constexpr auto membro = &Controle::Clipboard::mensagem;
};
template <>
struct Envelope<Controle::Arquivo> {
  static constexpr auto membro = &Controle::Arquivo::mensagem;
};

#define QOR_REGISTRO(Variante, ...)                              \
  template <>                                                    \
  struct Registro<Controle::Variante> {                          \
    using T = Controle::Variante;                                \
    static constexpr std::string_view nome = #Variante;          \
    static constexpr auto campos = std::tuple{__VA_ARGS__};      \
  }

QOR_REGISTRO(Nitidez, campo("largura", &T::largura), campo("altura", &T::altura), campo("dados_b64", &T::dados_b64));
QOR_REGISTRO(Nack, campo("frame_id", &T::frame_id), campo("fragmentos", &T::fragmentos));
QOR_REGISTRO(Redimensionou, campo("largura", &T::largura), campo("altura", &T::altura));
QOR_REGISTRO(Qualidade, campo("max_kbps", &T::max_kbps));
QOR_REGISTRO(TetoDeQuadros, campo("fps", &T::fps));
// The size comes before the position.
QOR_REGISTRO(Tela, campo("largura", &T::largura), campo("altura", &T::altura), campo("x", &T::x), campo("y", &T::y),
             campo("nome", &T::nome));
QOR_REGISTRO(TelasDisponiveis, campo("telas", &T::telas));
QOR_REGISTRO(SelecionarTela, campo("id", &T::id));
QOR_REGISTRO(AjustarResolucao, campo("largura", &T::largura), campo("altura", &T::altura));
QOR_REGISTRO(ListarDiretorio, campo("caminho", &T::caminho));
QOR_REGISTRO(ConteudoDiretorio, campo("caminho", &T::caminho), campo("pai", &T::pai), campo("entradas", &T::entradas));
QOR_REGISTRO(BaixarArquivo, campo("caminho", &T::caminho));
QOR_REGISTRO(ErroFs, campo("caminho", &T::caminho), campo("motivo", &T::motivo));
QOR_REGISTRO(ClipboardArquivosOferta, campo("grupo", &T::grupo), campo("arquivos", &T::arquivos));
QOR_REGISTRO(ClipboardArquivosPedido, campo("grupo", &T::grupo), campo("indice", &T::indice));
QOR_REGISTRO(Cursor, campo("x", &T::x), campo("y", &T::y), campo("serial", &T::serial), campo("forma", &T::forma));
QOR_REGISTRO(Aviso, campo("texto", &T::texto));
QOR_REGISTRO(Chat, campo("texto", &T::texto));
QOR_REGISTRO(Encerrando, campo("motivo", &T::motivo));

#undef QOR_REGISTRO

}  // namespace qor::json

namespace qor::control {
namespace {

// A std::string may hold any bytes, and a text that is not UTF-8 would only
// fail on the peer's side; refuse it where it is made.
bool eh_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: most of a message is keys, digits and commas.
    std::uint64_t oito;
    if (n - i >= 8 && (std::memcpy(&oito, p + i, 8), (oito & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    unsigned char c = p[i];
    std::size_t len;
    unsigned char min2 = 0x80, max2 = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) min2 = 0xA0;
      if (c == 0xED) max2 = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) min2 = 0x90;
      if (c == 0xF4) max2 = 0x8F;
    } else {
      return false;
    }
    if (n - i < len || p[i + 1] < min2 || p[i + 1] > max2) return false;
    for (std::size_t k = 2; k < len; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    i += len;
  }
  return true;
}

}  // namespace

std::string ControlError::texto() const { return fmt::format("mensagem de controle inválida: {}", motivo); }

std::expected<std::string, ControlError> Controle::codificar() const {
  auto texto = json::escrever_texto(*this);
  if (!eh_utf8(texto)) return std::unexpected(ControlError{"ao serializar: texto que não é UTF-8 válido"});
  return texto;
}

std::expected<Controle, ControlError> Controle::decodificar(std::string_view quadro) {
  if (quadro.size() > kTetoDaMensagem)
    return std::unexpected(
        ControlError{fmt::format("mensagem grande demais: {} bytes (teto {})", quadro.size(), kTetoDaMensagem)});
  auto lido = json::ler_texto<Controle>(quadro);
  if (!lido) return std::unexpected(ControlError{fmt::format("ao desserializar: {}", lido.error().texto())});
  return std::move(*lido);
}

std::expected<Controle, ControlError> Controle::decodificar(std::span<const std::uint8_t> quadro) {
  return decodificar(std::string_view(reinterpret_cast<const char*>(quadro.data()), quadro.size()));
}

}  // namespace qor::control
