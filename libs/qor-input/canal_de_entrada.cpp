#include "qor-input/canal_de_entrada.hpp"

#include "qor-base/log.hpp"

namespace qor::input {

namespace {
constexpr std::string_view kAlvo = "qor_host::entrada";
}  // namespace

CanalDeEntrada& CanalDeEntrada::operator=(CanalDeEntrada&& o) noexcept {
  if (this != &o) {
    aguardar();
    envio_ = std::move(o.envio_);
    thread_ = std::move(o.thread_);
    cliente_do_ajudante_ = std::move(o.cliente_do_ajudante_);
    digita_texto_ = o.digita_texto_;
    o.envio_.reset();
    o.thread_.reset();
    o.cliente_do_ajudante_.reset();
  }
  return *this;
}

CanalDeEntrada::~CanalDeEntrada() { aguardar(); }

std::expected<CanalDeEntrada, ErroEntrada> CanalDeEntrada::iniciar(std::uint32_t largura, std::uint32_t altura,
                                                                   std::int32_t x, std::int32_t y) {
  return iniciar_com(criar_injetor, largura, altura, x, y);
}

std::expected<CanalDeEntrada, ErroEntrada> CanalDeEntrada::iniciar_com(const FabricaDeInjetor& fabrica,
                                                                       std::uint32_t largura, std::uint32_t altura,
                                                                       std::int32_t x, std::int32_t y) {
  auto injetor = fabrica();
  if (!injetor) return std::unexpected(injetor.error());
  bool digita = (*injetor)->digita_texto();
  auto mapeamento = Mapeamento::novo(largura, altura, largura, altura, x, y);
  if (!mapeamento) return std::unexpected(mapeamento.error());
  auto [tx, rx] = criar_canal_entre_threads<MensagemDeEntrada>();
  auto thread = ThreadNomeada::iniciar(
      "qor-entrada", [injetor = std::move(*injetor), m = std::move(*mapeamento), rx = std::move(rx)]() mutable {
        ContadoresDeEntrada contadores;
        laco_de_entrada(std::move(injetor), std::move(m), std::move(rx), contadores);
      });
  if (!thread) return std::unexpected(erro::FalhaNaInjecao{thread.error()});
  CanalDeEntrada c;
  c.envio_ = std::move(tx);
  c.thread_ = std::move(*thread);
  c.digita_texto_ = digita;
  return c;
}

std::expected<CanalDeEntrada, ErroEntrada> CanalDeEntrada::pelo_ajudante(Remetente<proto::Pedido> pedidos,
                                                                         std::uint32_t host_largura,
                                                                         std::uint32_t host_altura,
                                                                         std::int32_t host_x, std::int32_t host_y) {
  proto::Pedido abrir{proto::Pedido::AbrirEntrada{host_largura, host_altura, host_x, host_y}};
  if (pedidos.tentar_enviar(std::move(abrir)) != ResultadoDoEnvio::Enviado)
    return std::unexpected(erro::FalhaNaInjecao{"o canal do ajudante já estava fechado"});
  CanalDeEntrada c;
  c.cliente_do_ajudante_ = std::move(pedidos);
  c.digita_texto_ = true;
  return c;
}

bool CanalDeEntrada::enviar(MensagemDeEntrada m, proto::Pedido p) {
  if (envio_) return envio_->tentar_enviar(std::move(m)) == ResultadoDoEnvio::Enviado;
  if (cliente_do_ajudante_) return cliente_do_ajudante_->tentar_enviar(std::move(p)) == ResultadoDoEnvio::Enviado;
  return false;
}

bool CanalDeEntrada::ctrl_alt_del(AtencaoSegura& atencao) {
  if (envio_) return atencao.ctrl_alt_del();
  if (!cliente_do_ajudante_) return false;
  if (!atencao.sas_por_software_permitido()) return false;
  return cliente_do_ajudante_->tentar_enviar(proto::Pedido{proto::Pedido::CtrlAltDel{}}) == ResultadoDoEnvio::Enviado;
}

bool CanalDeEntrada::injetar(proto::InputEvent evento) {
  // Only one of the two forms takes it; the copy serves the helper's.
  if (envio_) return enviar({MensagemDeEntrada::Evento{std::move(evento)}}, {});
  return enviar({}, {proto::Pedido::Injetar{std::move(evento)}});
}

bool CanalDeEntrada::tamanho_do_viewer(std::uint32_t largura, std::uint32_t altura) {
  return enviar({MensagemDeEntrada::TamanhoDoViewer{largura, altura}},
                {proto::Pedido::TamanhoDoViewer{largura, altura}});
}

bool CanalDeEntrada::geometria_do_host(std::uint32_t largura, std::uint32_t altura, std::int32_t x,
                                       std::int32_t y) {
  return enviar({MensagemDeEntrada::GeometriaDoHost{largura, altura, x, y}},
                {proto::Pedido::GeometriaDoViewer{largura, altura, x, y}});
}

void CanalDeEntrada::aguardar() {
  if (cliente_do_ajudante_) {
    auto pedidos = std::move(*cliente_do_ajudante_);
    cliente_do_ajudante_.reset();
    pedidos.tentar_enviar(proto::Pedido{proto::Pedido::FecharEntrada{}});
    return;
  }
  envio_.reset();
  if (!thread_) return;
  auto thread = std::move(*thread_);
  thread_.reset();
  if (auto falha = thread.juntar())
    QOR_LOG_ERROR(kAlvo, "a thread de entrada entrou em pânico; teclas podem ter ficado presas nesta máquina",
                  log::campo("erro", *falha));
}

}  // namespace qor::input
