#pragma once
// Small pieces the storage and entry tests share.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "qor-app/armazenamento/credencial.hpp"
#include "qor-auth/segredos.hpp"
#include "qor-proto/peer_id.hpp"
#include "qor-proto/session_password.hpp"

namespace qor::app::testes {

inline proto::PeerId id(std::uint32_t v) { return *proto::PeerId::novo(v); }

// The credential loaded for the machine is the one the password, as typed,
// derives for it.
inline void espera_credencial_da_senha(std::string_view senha, proto::PeerId maquina) {
  auto carregada = carregar_credencial(maquina);
  ASSERT_TRUE(carregada);
  EXPECT_EQ(carregada->origem, proto::OrigemDaCredencial::Senha);
  auto esperado = auth::segredo_da_senha(proto::SessionPassword::from_user_input(senha), maquina);
  EXPECT_TRUE(std::ranges::equal(carregada->segredo.bytes(), esperado.bytes()));
}

}  // namespace qor::app::testes
