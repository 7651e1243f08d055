#pragma once
// Every message the viewer and the host exchange over the authenticated
// control channel: one JSON object per transport frame, named by its member
// "t". `codificar` and `decodificar` are the only ways in and out; both are
// pure and may be called from any thread. The JSON tables at the end also give
// the message its diagnostic form (qor-proto/depuracao.hpp).
//
// Direction: Clipboard, Arquivo and Chat go both ways. The viewer sends
// Entrada, PedirKeyframe, Nack, Redimensionou, CtrlAltDel, BloquearTela,
// Qualidade, TetoDeQuadros, SelecionarTela, AjustarResolucao, ListarDiretorio,
// BaixarArquivo and ClipboardArquivosOferta; the host sends the rest. The
// codec reads both; the receiver ignores what came from the wrong side.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor-control/arquivo_ofertado.hpp"
#include "qor-control/clipboard.hpp"
#include "qor-control/entrada_fs.hpp"
#include "qor-control/forma_cursor.hpp"
#include "qor-control/mensagem.hpp"
#include "qor-json/tipos.hpp"
#include "qor-proto/input_event.hpp"
#include "qor-proto/tela_info.hpp"

namespace qor::control {

// The largest frame the control channel carries. Senders check it after
// encoding (and drop a longer message); the decoder refuses a longer input
// before reading any of it.
inline constexpr std::size_t kTetoDaMensagem = 8388608;

// Carries exactly one text, built where the failure arose.
struct ControlError {
  std::string motivo;  // "ao desserializar: ...", "mensagem grande demais: ..."

  std::string texto() const;  // "mensagem de controle inválida: {motivo}"
};

struct Controle {
  struct Entrada {
    proto::InputEvent evento;
    friend bool operator==(const Entrada&, const Entrada&) = default;
  };
  // One sharpness-pass packet, base64; the host fills in its screen's size.
  struct Nitidez {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    std::string dados_b64;
    friend bool operator==(const Nitidez&, const Nitidez&) = default;
  };
  struct PedirKeyframe {
    friend bool operator==(const PedirKeyframe&, const PedirKeyframe&) = default;
  };
  // Fragments of a media frame that never arrived.
  struct Nack {
    std::uint32_t frame_id = 0;
    std::vector<std::uint16_t> fragmentos;
    friend bool operator==(const Nack&, const Nack&) = default;
  };
  // The size of the viewer's display area.
  struct Redimensionou {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    friend bool operator==(const Redimensionou&, const Redimensionou&) = default;
  };
  struct CtrlAltDel {
    friend bool operator==(const CtrlAltDel&, const CtrlAltDel&) = default;
  };
  struct BloquearTela {
    friend bool operator==(const BloquearTela&, const BloquearTela&) = default;
  };
  struct Qualidade {
    std::uint32_t max_kbps = 0;
    friend bool operator==(const Qualidade&, const Qualidade&) = default;
  };
  struct TetoDeQuadros {
    std::uint32_t fps = 0;  // 0: no ceiling
    friend bool operator==(const TetoDeQuadros&, const TetoDeQuadros&) = default;
  };
  // The captured screen's geometry, in the host's desktop coordinates.
  struct Tela {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string nome;
    friend bool operator==(const Tela&, const Tela&) = default;
  };
  struct TelasDisponiveis {
    std::vector<proto::TelaInfo> telas;
    friend bool operator==(const TelasDisponiveis&, const TelasDisponiveis&) = default;
  };
  struct SelecionarTela {
    std::uint32_t id = 0;
    friend bool operator==(const SelecionarTela&, const SelecionarTela&) = default;
  };
  // 0 in either field asks for the mode the host had before the first change.
  struct AjustarResolucao {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    friend bool operator==(const AjustarResolucao&, const AjustarResolucao&) = default;
  };
  // The empty path asks for the host's default directory.
  struct ListarDiretorio {
    std::string caminho;
    friend bool operator==(const ListarDiretorio&, const ListarDiretorio&) = default;
  };
  struct ConteudoDiretorio {
    std::string caminho;
    std::optional<std::string> pai;  // absent at a root
    std::vector<EntradaFs> entradas;
    friend bool operator==(const ConteudoDiretorio&, const ConteudoDiretorio&) = default;
  };
  struct BaixarArquivo {
    std::string caminho;
    friend bool operator==(const BaixarArquivo&, const BaixarArquivo&) = default;
  };
  struct ErroFs {
    std::string caminho;
    std::string motivo;
    friend bool operator==(const ErroFs&, const ErroFs&) = default;
  };
  struct Clipboard {
    ClipboardMensagem mensagem;
    friend bool operator==(const Clipboard&, const Clipboard&) = default;
  };
  struct Arquivo {
    Mensagem mensagem;
    friend bool operator==(const Arquivo&, const Arquivo&) = default;
  };
  struct ClipboardArquivosOferta {
    std::uint64_t grupo = 0;
    std::vector<ArquivoOfertado> arquivos;
    friend bool operator==(const ClipboardArquivosOferta&, const ClipboardArquivosOferta&) = default;
  };
  // A program on the host read file `indice` of offer `grupo`.
  struct ClipboardArquivosPedido {
    std::uint64_t grupo = 0;
    std::uint32_t indice = 0;
    friend bool operator==(const ClipboardArquivosPedido&, const ClipboardArquivosPedido&) = default;
  };
  // The shape goes only with the first report of a new one.
  struct Cursor {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t serial = 0;  // 0 when the host shows no pointer
    std::optional<FormaCursor> forma;
    friend bool operator==(const Cursor&, const Cursor&) = default;
  };
  struct CursorOculto {
    friend bool operator==(const CursorOculto&, const CursorOculto&) = default;
  };
  struct Aviso {
    std::string texto;
    friend bool operator==(const Aviso&, const Aviso&) = default;
  };
  struct Chat {
    std::string texto;
    friend bool operator==(const Chat&, const Chat&) = default;
  };
  struct Encerrando {
    std::string motivo;
    friend bool operator==(const Encerrando&, const Encerrando&) = default;
  };

  std::variant<Entrada, Nitidez, PedirKeyframe, Nack, Redimensionou, CtrlAltDel, BloquearTela, Qualidade,
               TetoDeQuadros, Tela, TelasDisponiveis, SelecionarTela, AjustarResolucao, ListarDiretorio,
               ConteudoDiretorio, BaixarArquivo, ErroFs, Clipboard, Arquivo, ClipboardArquivosOferta,
               ClipboardArquivosPedido, Cursor, CursorOculto, Aviso, Chat, Encerrando>
      v;

  // The compact JSON text of the message, moved out of the writer. No length
  // limit here: the sender compares the result with kTetoDaMensagem.
  std::expected<std::string, ControlError> codificar() const;
  // One received frame. The result owns its data.
  static std::expected<Controle, ControlError> decodificar(std::span<const std::uint8_t> quadro);
  static std::expected<Controle, ControlError> decodificar(std::string_view quadro);

  friend bool operator==(const Controle&, const Controle&) = default;
};

}  // namespace qor::control

// The tables of the message's JSON form, which its diagnostic form follows too.
namespace qor::json {

template <>
struct Etiquetado<qor::control::Controle> {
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
struct Envelope<qor::control::Controle::Entrada> {
  static constexpr auto membro = &qor::control::Controle::Entrada::evento;
};
template <>
struct Envelope<qor::control::Controle::Clipboard> {
  static constexpr auto membro = &qor::control::Controle::Clipboard::mensagem;
};
template <>
struct Envelope<qor::control::Controle::Arquivo> {
  static constexpr auto membro = &qor::control::Controle::Arquivo::mensagem;
};

#define QOR_REGISTRO_DE_CONTROLE(Variante, ...)                  \
  template <>                                                    \
  struct Registro<qor::control::Controle::Variante> {            \
    using T = qor::control::Controle::Variante;                  \
    static constexpr std::string_view nome = #Variante;          \
    static constexpr auto campos = std::tuple{__VA_ARGS__};      \
  }

QOR_REGISTRO_DE_CONTROLE(Nitidez, campo("largura", &T::largura), campo("altura", &T::altura),
                         campo("dados_b64", &T::dados_b64));
QOR_REGISTRO_DE_CONTROLE(Nack, campo("frame_id", &T::frame_id), campo("fragmentos", &T::fragmentos));
QOR_REGISTRO_DE_CONTROLE(Redimensionou, campo("largura", &T::largura), campo("altura", &T::altura));
QOR_REGISTRO_DE_CONTROLE(Qualidade, campo("max_kbps", &T::max_kbps));
QOR_REGISTRO_DE_CONTROLE(TetoDeQuadros, campo("fps", &T::fps));
// The size comes before the position.
QOR_REGISTRO_DE_CONTROLE(Tela, campo("largura", &T::largura), campo("altura", &T::altura), campo("x", &T::x),
                         campo("y", &T::y), campo("nome", &T::nome));
QOR_REGISTRO_DE_CONTROLE(TelasDisponiveis, campo("telas", &T::telas));
QOR_REGISTRO_DE_CONTROLE(SelecionarTela, campo("id", &T::id));
QOR_REGISTRO_DE_CONTROLE(AjustarResolucao, campo("largura", &T::largura), campo("altura", &T::altura));
QOR_REGISTRO_DE_CONTROLE(ListarDiretorio, campo("caminho", &T::caminho));
QOR_REGISTRO_DE_CONTROLE(ConteudoDiretorio, campo("caminho", &T::caminho), campo("pai", &T::pai),
                         campo("entradas", &T::entradas));
QOR_REGISTRO_DE_CONTROLE(BaixarArquivo, campo("caminho", &T::caminho));
QOR_REGISTRO_DE_CONTROLE(ErroFs, campo("caminho", &T::caminho), campo("motivo", &T::motivo));
QOR_REGISTRO_DE_CONTROLE(ClipboardArquivosOferta, campo("grupo", &T::grupo), campo("arquivos", &T::arquivos));
QOR_REGISTRO_DE_CONTROLE(ClipboardArquivosPedido, campo("grupo", &T::grupo), campo("indice", &T::indice));
QOR_REGISTRO_DE_CONTROLE(Cursor, campo("x", &T::x), campo("y", &T::y), campo("serial", &T::serial),
                         campo("forma", &T::forma));
QOR_REGISTRO_DE_CONTROLE(Aviso, campo("texto", &T::texto));
QOR_REGISTRO_DE_CONTROLE(Chat, campo("texto", &T::texto));
QOR_REGISTRO_DE_CONTROLE(Encerrando, campo("motivo", &T::motivo));

#undef QOR_REGISTRO_DE_CONTROLE

}  // namespace qor::json
