#include "qor-transport/webrtc/webrtc_conexao.hpp"

#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <variant>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <fmt/format.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>
#include <nice/interfaces.h>

#include "qor-transport/webrtc/webrtc_rtcp.hpp"

namespace qor::transport {

namespace asio = boost::asio;
using Strand = asio::strand<asio::any_io_executor>;

namespace {

constexpr auto kPrazoDaPilha = std::chrono::seconds(10);
constexpr auto kPrazoDeEscoamento = std::chrono::seconds(2);
// Both sides are this program, so the payload types are fixed here and the
// answer keeps them.
constexpr int kPtVideo = 96;
constexpr int kPtAudio = 111;
constexpr const char* kCapsRtpVideo =
    "application/x-rtp,media=video,encoding-name=H264,payload=96,clock-rate=90000,"
    "packetization-mode=(string)1,profile-level-id=(string)42e01f,level-asymmetry-allowed=(string)1";
constexpr const char* kCapsRtpAudio =
    "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2,"
    "minptime=(string)10,useinbandfec=(string)1";

std::once_flag g_iniciado;
std::string g_falta_na_pilha;

void iniciar_gstreamer() {
  std::call_once(g_iniciado, [] {
    gst_init(nullptr, nullptr);
    for (const char* e : {"webrtcbin", "appsrc", "appsink", "rtph264pay", "rtph264depay", "rtpopuspay",
                          "rtpopusdepay", "nicesrc", "dtlsdec", "sctpenc", "srtpenc"}) {
      GstElementFactory* f = gst_element_factory_find(e);
      if (!f) {
        g_falta_na_pilha = fmt::format("elemento GStreamer ausente: {}", e);
        return;
      }
      gst_object_unref(f);
    }
  });
}

std::string texto_do_gerro(GError* e, std::string_view padrao) {
  if (!e) return std::string(padrao);
  std::string t = e->message ? e->message : std::string(padrao);
  g_error_free(e);
  return t;
}

// A heap cell that a GLib signal or promise owns, freed by its destroy
// notify; it holds only weak links back to our state.
template <class Alvo>
struct Enlace {
  std::weak_ptr<Alvo> alvo;
  Strand strand;
  static void liberar(gpointer p, GClosure*) { delete static_cast<Enlace*>(p); }
  // Runs f(alvo) on the strand if the target still lives by then.
  template <class F>
  void no_strand(F f) const {
    asio::post(strand, [w = alvo, f = std::move(f)]() mutable {
      if (auto a = w.lock()) f(*a);
    });
  }
};

template <class Alvo, class Fn>
gulong ligar(gpointer objeto, const char* sinal, Fn fn, const std::shared_ptr<Alvo>& alvo, const Strand& strand) {
  auto* e = new Enlace<Alvo>{alvo, strand};
  return g_signal_connect_data(objeto, sinal, G_CALLBACK(fn), e, &Enlace<Alvo>::liberar, GConnectFlags{});
}

std::vector<std::uint8_t> bytes_do_buffer(GstBuffer* b) {
  std::vector<std::uint8_t> v(gst_buffer_get_size(b));
  gst_buffer_extract(b, 0, v.data(), v.size());
  return v;
}

// "stun:host:port" -> "stun://host:port"; "turn:host:port?q" with
// credentials -> "turn://user:pass@host:port?q".
std::optional<std::string> uri_da_pilha(std::string_view url, const ServidorIce& s) {
  auto dois_pontos = url.find(':');
  if (dois_pontos == std::string_view::npos) return std::nullopt;
  std::string esquema(url.substr(0, dois_pontos));
  std::string_view resto = url.substr(dois_pontos + 1);
  if (resto.starts_with("//")) resto.remove_prefix(2);
  if (esquema == "stun" || esquema == "stuns") return fmt::format("{}://{}", esquema, resto);
  if (esquema != "turn" && esquema != "turns") return std::nullopt;
  gchar* u = g_uri_escape_string(s.username.c_str(), nullptr, FALSE);
  gchar* c = g_uri_escape_string(s.credential.c_str(), nullptr, FALSE);
  std::string uri = fmt::format("{}://{}:{}@{}", esquema, u, c, resto);
  g_free(u);
  g_free(c);
  return uri;
}

struct Resposta {
  GstStructure* estrutura = nullptr;  // owned; null when the stack replied with nothing
  std::string erro;
  Resposta() = default;
  Resposta(Resposta&& o) noexcept : estrutura(std::exchange(o.estrutura, nullptr)), erro(std::move(o.erro)) {}
  Resposta& operator=(Resposta&& o) noexcept {
    if (this != &o) {
      if (estrutura) gst_structure_free(estrutura);
      estrutura = std::exchange(o.estrutura, nullptr);
      erro = std::move(o.erro);
    }
    return *this;
  }
  ~Resposta() {
    if (estrutura) gst_structure_free(estrutura);
  }
};

void ao_responder(GstPromise* p, gpointer ud) {
  auto* caixa = static_cast<Remetente<Resposta>*>(ud);
  Resposta r;
  if (gst_promise_wait(p) != GST_PROMISE_RESULT_REPLIED) {
    r.erro = "a pilha WebRTC interrompeu a operação";
  } else if (const GstStructure* s = gst_promise_get_reply(p)) {
    if (gst_structure_has_field(s, "error")) {
      GError* e = nullptr;
      gst_structure_get(s, "error", G_TYPE_ERROR, &e, nullptr);
      r.erro = texto_do_gerro(e, "operação recusada pela pilha WebRTC");
    } else {
      r.estrutura = gst_structure_copy(s);
    }
  }
  caixa->tentar_enviar(std::move(r));
}

void liberar_caixa(gpointer ud) { delete static_cast<Remetente<Resposta>*>(ud); }

// Emits a webrtcbin action with a promise and waits for the reply.
template <class Emitir>
asio::awaitable<Resposta> aguardar_promessa(const Strand& strand, Emitir emitir) {
  auto [tx, rx] = criar_canal<Resposta>(strand, {.mensagens = 1});
  GstPromise* p = gst_promise_new_with_change_func(ao_responder, new Remetente<Resposta>(std::move(tx)), liberar_caixa);
  emitir(p);
  gst_promise_unref(p);
  bool expirou = false;
  auto r = co_await rx.receber_ate(std::chrono::steady_clock::now() + kPrazoDaPilha, &expirou);
  if (r) co_return std::move(*r);
  Resposta falha;
  falha.erro = expirou ? "a pilha WebRTC não respondeu em 10 s" : "operação abandonada";
  co_return falha;
}

GstWebRTCSessionDescription* descricao_do_texto(TipoSdp tipo, const std::string& sdp, std::string& erro) {
  GstSDPMessage* msg = nullptr;
  gst_sdp_message_new(&msg);
  if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(sdp.data()), static_cast<guint>(sdp.size()),
                                   msg) != GST_SDP_OK) {
    gst_sdp_message_free(msg);
    erro = "SDP ilegível";
    return nullptr;
  }
  return gst_webrtc_session_description_new(tipo == TipoSdp::Offer ? GST_WEBRTC_SDP_TYPE_OFFER
                                                                     : GST_WEBRTC_SDP_TYPE_ANSWER,
                                            msg);
}

std::optional<std::string> texto_da_descricao(GstElement* webrtc, const char* propriedade) {
  GstWebRTCSessionDescription* d = nullptr;
  g_object_get(webrtc, propriedade, &d, nullptr);
  if (!d) return std::nullopt;
  gchar* t = gst_sdp_message_as_text(d->sdp);
  std::string s = t ? t : "";
  g_free(t);
  gst_webrtc_session_description_free(d);
  return s;
}

EstadoDaPilha estado_da_pilha(GstWebRTCPeerConnectionState s) {
  switch (s) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: return EstadoDaPilha::New;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return EstadoDaPilha::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return EstadoDaPilha::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return EstadoDaPilha::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return EstadoDaPilha::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return EstadoDaPilha::Closed;
  }
  return EstadoDaPilha::Unspecified;
}

}  // namespace

// ---------------------------------------------------------------- data channel

struct CanalDeDadosWebRtc::Impl {
  using Evento = std::variant<std::monostate /* aberto */, std::vector<std::uint8_t>, bool /* fechado */>;
  GstWebRTCDataChannel* dc;
  Strand strand;
  // Touched on the strand only.
  Ouvintes ouvintes;
  bool instalado = false;
  std::deque<Evento> pendentes;
  std::vector<gulong> ligacoes;

  Impl(GstWebRTCDataChannel* c, Strand s) : dc(GST_WEBRTC_DATA_CHANNEL(g_object_ref(c))), strand(std::move(s)) {}
  ~Impl() {
    for (auto id : ligacoes) g_signal_handler_disconnect(dc, id);
    g_object_unref(dc);
  }

  void entregar(Evento ev) {
    if (!instalado) {
      pendentes.push_back(std::move(ev));
      return;
    }
    if (std::holds_alternative<std::monostate>(ev)) {
      if (ouvintes.ao_abrir) ouvintes.ao_abrir();
    } else if (auto* m = std::get_if<std::vector<std::uint8_t>>(&ev)) {
      if (ouvintes.ao_mensagem) ouvintes.ao_mensagem(std::move(*m));
    } else if (ouvintes.ao_fechar) {
      ouvintes.ao_fechar();
    }
  }

  static void ao_abrir(GstWebRTCDataChannel*, gpointer ud) {
    static_cast<Enlace<Impl>*>(ud)->no_strand([](Impl& i) { i.entregar(std::monostate{}); });
  }
  static void ao_fechar(GstWebRTCDataChannel*, gpointer ud) {
    static_cast<Enlace<Impl>*>(ud)->no_strand([](Impl& i) { i.entregar(true); });
  }
  static void ao_dados(GstWebRTCDataChannel*, GBytes* b, gpointer ud) {
    std::vector<std::uint8_t> v;
    if (b) {
      gsize n = 0;
      auto* p = static_cast<const std::uint8_t*>(g_bytes_get_data(b, &n));
      v.assign(p, p + n);
    }
    static_cast<Enlace<Impl>*>(ud)->no_strand([v = std::move(v)](Impl& i) mutable { i.entregar(std::move(v)); });
  }
  static void ao_texto(GstWebRTCDataChannel*, gchar* s, gpointer ud) {
    std::string_view t = s ? s : "";
    std::vector<std::uint8_t> v(t.begin(), t.end());
    static_cast<Enlace<Impl>*>(ud)->no_strand([v = std::move(v)](Impl& i) mutable { i.entregar(std::move(v)); });
  }

  static std::shared_ptr<Impl> embrulhar(GstWebRTCDataChannel* c, const Strand& strand) {
    auto impl = std::make_shared<Impl>(c, strand);
    impl->ligacoes = {ligar(c, "on-open", &Impl::ao_abrir, impl, strand),
                      ligar(c, "on-close", &Impl::ao_fechar, impl, strand),
                      ligar(c, "on-message-data", &Impl::ao_dados, impl, strand),
                      ligar(c, "on-message-string", &Impl::ao_texto, impl, strand)};
    return impl;
  }
};

CanalDeDadosWebRtc::CanalDeDadosWebRtc(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
CanalDeDadosWebRtc::~CanalDeDadosWebRtc() = default;

std::string CanalDeDadosWebRtc::rotulo() const {
  gchar* r = nullptr;
  g_object_get(impl_->dc, "label", &r, nullptr);
  std::string s = r ? r : "";
  g_free(r);
  return s;
}

std::string CanalDeDadosWebRtc::estado_pronto() const {
  GstWebRTCDataChannelState s{};
  g_object_get(impl_->dc, "ready-state", &s, nullptr);
  switch (s) {
    case GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING: return "connecting";
    case GST_WEBRTC_DATA_CHANNEL_STATE_OPEN: return "open";
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING: return "closing";
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED: return "closed";
  }
  return "closed";
}

std::expected<void, std::string> CanalDeDadosWebRtc::enviar(std::span<const std::uint8_t> mensagem) {
  GBytes* b = g_bytes_new(mensagem.data(), mensagem.size());
  GError* e = nullptr;
  gboolean ok = gst_webrtc_data_channel_send_data_full(impl_->dc, b, &e);
  g_bytes_unref(b);
  if (!ok) return std::unexpected(texto_do_gerro(e, "o canal de dados recusou a mensagem"));
  return {};
}

std::uint64_t CanalDeDadosWebRtc::bytes_em_buffer() const {
  guint64 n = 0;
  g_object_get(impl_->dc, "buffered-amount", &n, nullptr);
  return n;
}

void CanalDeDadosWebRtc::instalar(Ouvintes ouvintes) {
  asio::post(impl_->strand, [impl = impl_, o = std::move(ouvintes)]() mutable {
    impl->ouvintes = std::move(o);
    impl->instalado = true;
    auto pendentes = std::exchange(impl->pendentes, {});
    for (auto& ev : pendentes) impl->entregar(std::move(ev));
  });
}

// ---------------------------------------------------------------- send tracks

struct TrackDeEnvio::Impl {
  TipoDeMidia tipo;
  std::uint32_t ssrc;
  GstElement* appsrc;  // owned by the pipeline; ref held here
  Receptor<std::vector<std::uint8_t>> rtcp;
  Impl(TipoDeMidia t, std::uint32_t s, GstElement* a, Receptor<std::vector<std::uint8_t>> r)
      : tipo(t), ssrc(s), appsrc(a), rtcp(std::move(r)) {}
  ~Impl() { gst_object_unref(appsrc); }
};

TrackDeEnvio::TrackDeEnvio(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
TrackDeEnvio::~TrackDeEnvio() = default;
TipoDeMidia TrackDeEnvio::tipo() const { return impl_->tipo; }
std::uint32_t TrackDeEnvio::ssrc() const { return impl_->ssrc; }

std::expected<void, std::string> TrackDeEnvio::empurrar(std::span<const std::uint8_t> dados, bool chave) {
  GstBuffer* b = gst_buffer_new_memdup(dados.data(), dados.size());
  if (!chave) GST_BUFFER_FLAG_SET(b, GST_BUFFER_FLAG_DELTA_UNIT);
  GstFlowReturn r = gst_app_src_push_buffer(GST_APP_SRC(impl_->appsrc), b);
  if (r != GST_FLOW_OK) return std::unexpected(fmt::format("a track recusou o quadro: {}", gst_flow_get_name(r)));
  return {};
}

asio::awaitable<std::optional<std::vector<std::uint8_t>>> TrackDeEnvio::ler_rtcp() { co_return co_await impl_->rtcp.receber(); }

// ---------------------------------------------------------------- connection

struct ConexaoWebRtc::Nucleo : std::enable_shared_from_this<ConexaoWebRtc::Nucleo> {
  Strand strand;
  GstElement* pipeline = nullptr;
  GstElement* webrtc = nullptr;
  // Touched on the strand only.
  Ouvintes ouvintes;
  std::function<void(QuadroDaPilha)> ao_quadro;
  struct Rota {
    std::uint32_t ssrc;
    Remetente<std::vector<std::uint8_t>> rtcp;
  };
  std::vector<Rota> rotas;
  bool rtcp_ligado = false;
  GObject* sessao_rtp = nullptr;
  // Any thread.
  std::mutex mutex;
  std::vector<std::weak_ptr<CanalDeDadosWebRtc::Impl>> canais;

  explicit Nucleo(Strand s) : strand(std::move(s)) {}
  ~Nucleo() {
    if (sessao_rtp) g_object_unref(sessao_rtp);
    if (pipeline) gst_object_unref(pipeline);
  }

  static void ao_candidato(GstElement*, guint mline, gchar* candidato, gpointer ud) {
    if (!candidato || !*candidato) return;  // the end of gathering carries nothing to send
    CandidatoIce c{candidato, std::nullopt, static_cast<std::uint16_t>(mline), std::nullopt};
    static_cast<Enlace<Nucleo>*>(ud)->no_strand([c = std::move(c)](Nucleo& n) mutable {
      if (n.ouvintes.ao_candidato_local) n.ouvintes.ao_candidato_local(std::move(c));
    });
  }

  static void ao_estado(GObject* o, GParamSpec*, gpointer ud) {
    GstWebRTCPeerConnectionState s{};
    g_object_get(o, "connection-state", &s, nullptr);
    static_cast<Enlace<Nucleo>*>(ud)->no_strand([e = estado_da_pilha(s)](Nucleo& n) {
      if (e == EstadoDaPilha::Connected) n.ligar_rtcp();
      if (n.ouvintes.ao_mudar_estado) n.ouvintes.ao_mudar_estado(e);
    });
  }

  static void ao_canal(GstElement*, GstWebRTCDataChannel* c, gpointer ud) {
    auto* e = static_cast<Enlace<Nucleo>*>(ud);
    // Wrapped here, on the stack's thread, so that no message it delivers
    // right after this signal finds the channel without its handlers.
    auto n = e->alvo.lock();
    if (!n) return;
    auto canal = n->guardar(CanalDeDadosWebRtc::Impl::embrulhar(c, n->strand));
    e->no_strand([canal](Nucleo& n) {
      if (n.ouvintes.ao_receber_canal) n.ouvintes.ao_receber_canal(canal);
    });
  }

  std::shared_ptr<CanalDeDadosWebRtc> guardar(std::shared_ptr<CanalDeDadosWebRtc::Impl> impl);

  static void ao_rtcp(GObject*, GstBuffer* b, gpointer ud) {
    auto d = bytes_do_buffer(b);
    static_cast<Enlace<Nucleo>*>(ud)->no_strand([d = std::move(d)](Nucleo& n) {
      auto pacotes = separar_rtcp(d);
      for (auto& r : n.rotas) {
        bool dele = false;
        for (const auto& p : pacotes)
          for (auto s : ssrcs_de_destino(p)) dele = dele || s == r.ssrc;
        if (dele) r.rtcp.tentar_enviar(d);
      }
    });
  }

  // The bundled RTP session exists once the connection is up.
  void ligar_rtcp() {
    if (rtcp_ligado) return;
    GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin");
    if (!rtpbin) return;
    GObject* sessao = nullptr;
    g_signal_emit_by_name(rtpbin, "get-internal-session", 0u, &sessao);
    gst_object_unref(rtpbin);
    if (!sessao) return;
    rtcp_ligado = true;
    sessao_rtp = sessao;
    ligar(sessao, "on-receiving-rtcp", &Nucleo::ao_rtcp, shared_from_this(), strand);
  }

  static void ao_amostra_pronta(GstAppSink* sink, TipoDeMidia tipo, Enlace<Nucleo>* e) {
    GstSample* s = gst_app_sink_pull_sample(sink);
    if (!s) return;
    GstBuffer* b = gst_sample_get_buffer(s);
    QuadroDaPilha q{tipo, bytes_do_buffer(b),
                    std::chrono::nanoseconds(GST_BUFFER_PTS_IS_VALID(b) ? GST_BUFFER_PTS(b) : 0),
                    !GST_BUFFER_FLAG_IS_SET(b, GST_BUFFER_FLAG_DELTA_UNIT)};
    gst_sample_unref(s);
    e->no_strand([q = std::move(q)](Nucleo& n) mutable {
      if (n.ao_quadro) n.ao_quadro(std::move(q));
    });
  }
  static GstFlowReturn ao_video(GstAppSink* s, gpointer ud) {
    ao_amostra_pronta(s, TipoDeMidia::Video, static_cast<Enlace<Nucleo>*>(ud));
    return GST_FLOW_OK;
  }
  static GstFlowReturn ao_audio(GstAppSink* s, gpointer ud) {
    ao_amostra_pronta(s, TipoDeMidia::Audio, static_cast<Enlace<Nucleo>*>(ud));
    return GST_FLOW_OK;
  }
  static void liberar_enlace(gpointer p) { delete static_cast<Enlace<Nucleo>*>(p); }

  // A receive pad: depayload to whole frames and hand them over.
  static void ao_pad(GstElement*, GstPad* pad, gpointer ud) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    auto* e = static_cast<Enlace<Nucleo>*>(ud);
    auto n = e->alvo.lock();
    if (!n) return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* st = gst_caps_get_structure(caps, 0);
    const gchar* media = gst_structure_get_string(st, "media");
    bool video = media && std::string_view(media) == "video";
    gst_caps_unref(caps);
    GstElement* depay = gst_element_factory_make(video ? "rtph264depay" : "rtpopusdepay", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (video) {
      GstCaps* au = gst_caps_from_string("video/x-h264,stream-format=byte-stream,alignment=au");
      g_object_set(sink, "caps", au, nullptr);
      gst_caps_unref(au);
    }
    g_object_set(sink, "sync", FALSE, "max-buffers", 64u, "drop", TRUE, nullptr);
    GstAppSinkCallbacks cb{};
    cb.new_sample = video ? &Nucleo::ao_video : &Nucleo::ao_audio;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, new Enlace<Nucleo>{e->alvo, e->strand}, &Nucleo::liberar_enlace);
    gst_bin_add_many(GST_BIN(n->pipeline), depay, sink, nullptr);
    gst_element_link(depay, sink);
    gst_element_sync_state_with_parent(depay);
    gst_element_sync_state_with_parent(sink);
    GstPad* entrada = gst_element_get_static_pad(depay, "sink");
    gst_pad_link(pad, entrada);
    gst_object_unref(entrada);
  }
};

std::shared_ptr<CanalDeDadosWebRtc> ConexaoWebRtc::Nucleo::guardar(std::shared_ptr<CanalDeDadosWebRtc::Impl> impl) {
  {
    std::lock_guard g(mutex);
    canais.push_back(impl);
  }
  return std::make_shared<CanalDeDadosWebRtc>(std::move(impl));
}

ConexaoWebRtc::ConexaoWebRtc(std::shared_ptr<Nucleo> n) : n_(std::move(n)) {}

std::expected<std::unique_ptr<ConexaoWebRtc>, std::string> ConexaoWebRtc::criar(const asio::any_io_executor& executor,
                                                                               const ConfiguracaoWebRtc& cfg,
                                                                               Ouvintes ouvintes) {
  iniciar_gstreamer();
  if (!g_falta_na_pilha.empty()) return std::unexpected(g_falta_na_pilha);
  auto n = std::make_shared<Nucleo>(asio::make_strand(executor));
  n->ouvintes = std::move(ouvintes);
  n->pipeline = gst_pipeline_new(nullptr);
  n->webrtc = gst_element_factory_make("webrtcbin", nullptr);
  if (!n->pipeline || !n->webrtc) return std::unexpected("não foi possível criar o webrtcbin");
  gst_object_ref_sink(n->pipeline);
  gst_bin_add(GST_BIN(n->pipeline), n->webrtc);
  // Data channel and media on one transport: with a transport per media
  // line the data channel's own one never connects on this stack.
  gst_util_set_object_arg(G_OBJECT(n->webrtc), "bundle-policy", "max-bundle");

  bool stun_definido = false;
  for (const auto& s : cfg.servidores_ice) {
    for (const auto& url : s.urls) {
      auto uri = uri_da_pilha(url, s);
      if (!uri) continue;
      if (uri->starts_with("stun")) {
        // The stack takes one STUN server: the first one counts.
        if (!stun_definido) g_object_set(n->webrtc, "stun-server", uri->c_str(), nullptr);
        stun_definido = true;
      } else {
        gboolean ok = FALSE;
        g_signal_emit_by_name(n->webrtc, "add-turn-server", uri->c_str(), &ok);
      }
    }
  }

  GObject* ice = nullptr;
  g_object_get(n->webrtc, "ice-agent", &ice, nullptr);
  NiceAgent* agente = nullptr;
  if (ice) g_object_get(ice, "agent", &agente, nullptr);
  if (agente) {
    std::vector<std::string> enderecos = cfg.enderecos_locais;
    if (enderecos.empty()) {
      // The agent leaves loopback out of its own list; with nothing else on
      // the machine, loopback is all there is to gather on.
      GList* ips = nice_interfaces_get_local_ips(FALSE);
      if (!ips) enderecos.push_back("127.0.0.1");
      g_list_free_full(ips, g_free);
    }
    for (const auto& e : enderecos) {
      NiceAddress a;
      nice_address_init(&a);
      if (nice_address_set_from_string(&a, e.c_str())) nice_agent_add_local_address(agente, &a);
    }
    g_object_unref(agente);
  }
  if (ice) g_object_unref(ice);

  ligar(n->webrtc, "on-ice-candidate", &Nucleo::ao_candidato, n, n->strand);
  ligar(n->webrtc, "notify::connection-state", &Nucleo::ao_estado, n, n->strand);
  ligar(n->webrtc, "on-data-channel", &Nucleo::ao_canal, n, n->strand);
  ligar(n->webrtc, "pad-added", &Nucleo::ao_pad, n, n->strand);

  if (gst_element_set_state(n->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    gst_element_set_state(n->pipeline, GST_STATE_NULL);
    return std::unexpected("o pipeline WebRTC não iniciou");
  }
  return std::unique_ptr<ConexaoWebRtc>(new ConexaoWebRtc(std::move(n)));
}

ConexaoWebRtc::~ConexaoWebRtc() {
  if (!n_) return;
  std::vector<std::shared_ptr<CanalDeDadosWebRtc::Impl>> canais;
  {
    std::lock_guard g(n_->mutex);
    for (auto& w : n_->canais)
      if (auto c = w.lock()) canais.push_back(std::move(c));
  }
  auto prazo = std::chrono::steady_clock::now() + kPrazoDeEscoamento;
  for (auto& c : canais) {
    for (;;) {
      guint64 n = 0;
      GstWebRTCDataChannelState s{};
      g_object_get(c->dc, "buffered-amount", &n, "ready-state", &s, nullptr);
      if (n == 0 || s != GST_WEBRTC_DATA_CHANNEL_STATE_OPEN || std::chrono::steady_clock::now() >= prazo) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  gst_element_set_state(n_->pipeline, GST_STATE_NULL);
  // The stopped stack may never report the channels closed; their users
  // learn it here.
  for (auto& c : canais) asio::post(c->strand, [c] { c->entregar(true); });
  // Let the strand drop the routes, which ends the drains' reads.
  asio::post(n_->strand, [n = n_] { n->rotas.clear(); });
}

asio::awaitable<std::expected<std::string, std::string>> ConexaoWebRtc::criar_offer() {
  GstElement* w = n_->webrtc;
  auto r = co_await aguardar_promessa(n_->strand, [w](GstPromise* p) { g_signal_emit_by_name(w, "create-offer", nullptr, p); });
  if (!r.erro.empty()) co_return std::unexpected(r.erro);
  GstWebRTCSessionDescription* d = nullptr;
  if (!r.estrutura || !gst_structure_get(r.estrutura, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr))
    co_return std::unexpected("a pilha WebRTC não gerou a offer");
  gchar* t = gst_sdp_message_as_text(d->sdp);
  std::string sdp = t;
  g_free(t);
  gst_webrtc_session_description_free(d);
  co_return sdp;
}

asio::awaitable<std::expected<std::string, std::string>> ConexaoWebRtc::criar_answer() {
  GstElement* w = n_->webrtc;
  auto r = co_await aguardar_promessa(n_->strand, [w](GstPromise* p) { g_signal_emit_by_name(w, "create-answer", nullptr, p); });
  if (!r.erro.empty()) co_return std::unexpected(r.erro);
  GstWebRTCSessionDescription* d = nullptr;
  if (!r.estrutura || !gst_structure_get(r.estrutura, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr))
    co_return std::unexpected("a pilha WebRTC não gerou a answer");
  gchar* t = gst_sdp_message_as_text(d->sdp);
  std::string sdp = t;
  g_free(t);
  gst_webrtc_session_description_free(d);
  co_return sdp;
}

namespace {
asio::awaitable<std::expected<void, std::string>> definir_descricao(const Strand& strand, GstElement* w,
                                                                    const char* acao, TipoSdp tipo,
                                                                    const std::string& sdp) {
  std::string erro;
  GstWebRTCSessionDescription* d = descricao_do_texto(tipo, sdp, erro);
  if (!d) co_return std::unexpected(erro);
  auto r = co_await aguardar_promessa(strand, [w, acao, d](GstPromise* p) { g_signal_emit_by_name(w, acao, d, p); });
  gst_webrtc_session_description_free(d);
  if (!r.erro.empty()) co_return std::unexpected(r.erro);
  co_return std::expected<void, std::string>{};
}
}  // namespace

asio::awaitable<std::expected<void, std::string>> ConexaoWebRtc::definir_descricao_local(TipoSdp tipo, std::string sdp) {
  co_return co_await definir_descricao(n_->strand, n_->webrtc, "set-local-description", tipo, sdp);
}

asio::awaitable<std::expected<void, std::string>> ConexaoWebRtc::definir_descricao_remota(TipoSdp tipo, std::string sdp) {
  co_return co_await definir_descricao(n_->strand, n_->webrtc, "set-remote-description", tipo, sdp);
}

std::expected<void, std::string> ConexaoWebRtc::adicionar_candidato(const CandidatoIce& c) {
  // This stack takes a candidate by media line index only, and reports no
  // refusal: what it cannot take is refused here.
  if (!c.sdp_m_line_index) return std::unexpected("candidato sem índice de linha de mídia");
  std::string_view linha = c.candidate;
  if (linha.starts_with("a=")) linha.remove_prefix(2);
  if (!linha.starts_with("candidate:")) return std::unexpected("linha de candidato inválida");
  std::string l(linha);
  g_signal_emit_by_name(n_->webrtc, "add-ice-candidate", static_cast<guint>(*c.sdp_m_line_index), l.c_str());
  return {};
}

std::optional<std::string> ConexaoWebRtc::descricao_local() const { return texto_da_descricao(n_->webrtc, "local-description"); }
std::optional<std::string> ConexaoWebRtc::descricao_remota() const { return texto_da_descricao(n_->webrtc, "remote-description"); }

std::expected<std::shared_ptr<CanalDeDadosWebRtc>, std::string> ConexaoWebRtc::criar_canal_de_dados(const std::string& rotulo) {
  GstWebRTCDataChannel* c = nullptr;
  g_signal_emit_by_name(n_->webrtc, "create-data-channel", rotulo.c_str(), nullptr, &c);
  if (!c) return std::unexpected("a pilha WebRTC não criou o canal de dados");
  auto canal = n_->guardar(CanalDeDadosWebRtc::Impl::embrulhar(c, n_->strand));
  g_object_unref(c);
  return canal;
}

std::expected<std::shared_ptr<TrackDeEnvio>, std::string> ConexaoWebRtc::adicionar_track(TipoDeMidia tipo) {
  bool video = tipo == TipoDeMidia::Video;
  GstElement* src = gst_element_factory_make("appsrc", nullptr);
  GstElement* pay = gst_element_factory_make(video ? "rtph264pay" : "rtpopuspay", nullptr);
  GstElement* filtro = gst_element_factory_make("capsfilter", nullptr);
  if (!src || !pay || !filtro) return std::unexpected("elementos da track indisponíveis");
  GstCaps* caps = gst_caps_from_string(video ? "video/x-h264,stream-format=byte-stream,alignment=au"
                                             : "audio/x-opus,channel-mapping-family=0,channels=2,rate=48000");
  g_object_set(src, "caps", caps, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME, "max-bytes",
               guint64{8} << 20, nullptr);
  gst_caps_unref(caps);
  std::uint32_t ssrc = std::random_device{}();
  g_object_set(pay, "pt", video ? kPtVideo : kPtAudio, "ssrc", ssrc, nullptr);
  if (video) {
    // The encoder's keyframes carry their parameter sets; inserting them
    // again before each IDR slice would split a many-slice picture in two
    // on the viewer.
    g_object_set(pay, "config-interval", 0, nullptr);
    gst_util_set_object_arg(G_OBJECT(pay), "aggregate-mode", "zero-latency");
  }
  GstCaps* rtp = gst_caps_from_string(video ? "application/x-rtp,media=video,encoding-name=H264,payload=96,clock-rate=90000"
                                            : "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000");
  g_object_set(filtro, "caps", rtp, nullptr);
  gst_caps_unref(rtp);
  gst_bin_add_many(GST_BIN(n_->pipeline), src, pay, filtro, nullptr);
  if (!gst_element_link_many(src, pay, filtro, nullptr)) return std::unexpected("não foi possível montar a track");
  GstPad* entrada = gst_element_request_pad_simple(n_->webrtc, "sink_%u");
  GstPad* saida = gst_element_get_static_pad(filtro, "src");
  GstPadLinkReturn l = entrada ? gst_pad_link(saida, entrada) : GST_PAD_LINK_REFUSED;
  gst_object_unref(saida);
  if (entrada) gst_object_unref(entrada);
  if (l != GST_PAD_LINK_OK) return std::unexpected(fmt::format("a track não entrou na conexão: {}", gst_pad_link_get_name(l)));
  for (GstElement* e : {filtro, pay, src}) gst_element_sync_state_with_parent(e);

  auto [tx, rx] = criar_canal<std::vector<std::uint8_t>>(n_->strand, {.mensagens = 64});
  asio::post(n_->strand, [n = n_, ssrc, tx = std::move(tx)]() mutable { n->rotas.push_back({ssrc, std::move(tx)}); });
  auto impl = std::make_shared<TrackDeEnvio::Impl>(tipo, ssrc, GST_ELEMENT(gst_object_ref(src)), std::move(rx));
  return std::make_shared<TrackDeEnvio>(std::move(impl));
}

std::expected<void, std::string> ConexaoWebRtc::receber_midia(std::function<void(QuadroDaPilha)> ao_quadro) {
  for (const char* c : {kCapsRtpVideo, kCapsRtpAudio}) {
    GstCaps* caps = gst_caps_from_string(c);
    GstWebRTCRTPTransceiver* t = nullptr;
    g_signal_emit_by_name(n_->webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &t);
    gst_caps_unref(caps);
    if (!t) return std::unexpected("a pilha WebRTC não criou o receptor de mídia");
    gst_object_unref(t);
  }
  asio::post(n_->strand, [n = n_, f = std::move(ao_quadro)]() mutable { n->ao_quadro = std::move(f); });
  return {};
}

}  // namespace qor::transport
