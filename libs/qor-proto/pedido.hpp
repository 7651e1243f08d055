#pragma once
// A request from the host session in the user's window to the privileged
// helper. Each travels as the JSON payload of one type-1 frame, an object
// tagged "p": {"p":"apresentar","versao":1}. Optional members are always
// written, as null when absent; a reader also takes them missing.
//
// Conversation: the window opens with Apresentar and waits for
// Evento::Apresentado, then IniciarVideo and waits for Evento::VideoIniciado;
// after that requests come in any order.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor-json/tipos.hpp"
#include "qor-proto/input_event.hpp"

namespace qor::proto {

// The helper channel's version, checked by equality in Apresentar.
inline constexpr std::uint32_t kVersaoDoCanal = 1;

struct Pedido {
  // No member initialisers in a first alternative: the variant asks whether it
  // is default-constructible before they are parsed. Value-initialise it.
  struct Apresentar {
    std::uint32_t versao;
    friend bool operator==(const Apresentar&, const Apresentar&) = default;
  };
  // Opens capture and encoder; without `tela` the capture stays where it opens.
  struct IniciarVideo {
    std::optional<std::uint32_t> tela;  // a TelaInfo id
    std::uint32_t fps = 0;
    std::uint32_t bitrate_kbps = 0;
    friend bool operator==(const IniciarVideo&, const IniciarVideo&) = default;
  };
  struct PararVideo {
    friend bool operator==(const PararVideo&, const PararVideo&) = default;
  };
  struct PedirKeyframe {
    friend bool operator==(const PedirKeyframe&, const PedirKeyframe&) = default;
  };
  // The video stream's network state, for the helper's rate control.
  struct Feedback {
    float perda = 0.0f;  // fraction of packets lost, 0 to 1
    std::uint32_t rtt_ms = 0;
    std::optional<std::uint32_t> banda_kbps;  // absent without an estimate
    friend bool operator==(const Feedback&, const Feedback&) = default;
  };
  struct MaxBitrate {
    std::uint32_t kbps = 0;
    friend bool operator==(const MaxBitrate&, const MaxBitrate&) = default;
  };
  struct MaxFps {
    std::uint32_t fps = 0;
    friend bool operator==(const MaxFps&, const MaxFps&) = default;
  };
  struct TrocarTela {
    std::uint32_t id = 0;
    friend bool operator==(const TrocarTela&, const TrocarTela&) = default;
  };
  // The captured screen's size and top-left corner on the virtual desktop
  // (negative left of or above the primary screen).
  struct AbrirEntrada {
    std::uint32_t host_largura = 0;
    std::uint32_t host_altura = 0;
    std::int32_t host_x = 0;
    std::int32_t host_y = 0;
    friend bool operator==(const AbrirEntrada&, const AbrirEntrada&) = default;
  };
  struct Injetar {
    InputEvent evento;
    friend bool operator==(const Injetar&, const Injetar&) = default;
  };
  // The size of the picture on the viewer.
  struct TamanhoDoViewer {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    friend bool operator==(const TamanhoDoViewer&, const TamanhoDoViewer&) = default;
  };
  // The captured screen's new geometry, when it changes.
  struct GeometriaDoViewer {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const GeometriaDoViewer&, const GeometriaDoViewer&) = default;
  };
  struct FecharEntrada {
    friend bool operator==(const FecharEntrada&, const FecharEntrada&) = default;
  };
  struct EnumerarTelas {
    friend bool operator==(const EnumerarTelas&, const EnumerarTelas&) = default;
  };
  struct CtrlAltDel {
    friend bool operator==(const CtrlAltDel&, const CtrlAltDel&) = default;
  };

  std::variant<Apresentar, IniciarVideo, PararVideo, PedirKeyframe, Feedback, MaxBitrate, MaxFps, TrocarTela,
               AbrirEntrada, Injetar, TamanhoDoViewer, GeometriaDoViewer, FecharEntrada, EnumerarTelas, CtrlAltDel>
      v;

  friend bool operator==(const Pedido&, const Pedido&) = default;
};

// The compact JSON text. A loss figure that is not a number or lies outside
// 0..1 is written clamped into that range, so the request stays readable.
std::string texto_do_pedido(const Pedido& p);
// The whole type-1 frame, or the frame layer's text when the JSON passes the
// ceiling (nothing is then to be written).
std::expected<std::vector<std::uint8_t>, std::string> moldura_de_pedido(const Pedido& p);
// The payload of a received type-1 frame.
json::Resultado<Pedido> pedido_da_moldura(std::span<const std::uint8_t> payload);
json::Resultado<Pedido> pedido_da_moldura(std::string_view payload);

}  // namespace qor::proto

template <>
struct qor::json::Etiquetado<qor::proto::Pedido> {
  static constexpr std::string_view nome = "Pedido";
  static constexpr std::string_view chave = "p";
  static constexpr std::array<std::string_view, 15> nomes = {
      "apresentar",        "iniciar_video",       "parar_video",    "pedir_keyframe", "feedback",
      "max_bitrate",       "max_fps",             "trocar_tela",    "abrir_entrada",  "injetar",
      "tamanho_do_viewer", "geometria_do_viewer", "fechar_entrada", "enumerar_telas", "ctrl_alt_del"};
};

template <>
struct qor::json::Envelope<qor::proto::Pedido::Injetar> {
  static constexpr auto membro = &qor::proto::Pedido::Injetar::evento;
};

#define QOR_REGISTRO_DE_PEDIDO(Variante, ...)               \
  template <>                                               \
  struct qor::json::Registro<qor::proto::Pedido::Variante> { \
    using T = qor::proto::Pedido::Variante;                 \
    static constexpr std::string_view nome = #Variante;     \
    static constexpr auto campos = std::tuple{__VA_ARGS__}; \
  }

QOR_REGISTRO_DE_PEDIDO(Apresentar, campo("versao", &T::versao));
QOR_REGISTRO_DE_PEDIDO(IniciarVideo, campo("tela", &T::tela), campo("fps", &T::fps),
                       campo("bitrate_kbps", &T::bitrate_kbps));
QOR_REGISTRO_DE_PEDIDO(Feedback, campo("perda", &T::perda), campo("rtt_ms", &T::rtt_ms),
                       campo("banda_kbps", &T::banda_kbps));
QOR_REGISTRO_DE_PEDIDO(MaxBitrate, campo("kbps", &T::kbps));
QOR_REGISTRO_DE_PEDIDO(MaxFps, campo("fps", &T::fps));
QOR_REGISTRO_DE_PEDIDO(TrocarTela, campo("id", &T::id));
QOR_REGISTRO_DE_PEDIDO(AbrirEntrada, campo("host_largura", &T::host_largura), campo("host_altura", &T::host_altura),
                       campo("host_x", &T::host_x), campo("host_y", &T::host_y));
QOR_REGISTRO_DE_PEDIDO(TamanhoDoViewer, campo("largura", &T::largura), campo("altura", &T::altura));
QOR_REGISTRO_DE_PEDIDO(GeometriaDoViewer, campo("largura", &T::largura), campo("altura", &T::altura),
                       campo("x", &T::x), campo("y", &T::y));

#undef QOR_REGISTRO_DE_PEDIDO
