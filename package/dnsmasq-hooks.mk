# Builds the base system's dnsmasq with the resolver's hooks. Its recipe includes this file just before its first
# BuildPackage line; see docs/building-an-image.md.

KELVARO_INSERT_HOOKS:=$(realpath $(dir $(lastword $(MAKEFILE_LIST)))../resolver/dnsmasq/insert-hooks)

define Kelvaro/InsertHooks
	$(KELVARO_INSERT_HOOKS) $(PKG_BUILD_DIR)
endef

define Kelvaro/Depends

  DEPENDS+=+libstdcpp +iptables +libpsl
endef

Hooks/Prepare/Post += Kelvaro/InsertHooks
Package/dnsmasq += $(Kelvaro/Depends)
PKG_BUILD_DEPENDS += kelvaro
MAKE_FLAGS += LIBS="-lkelvaro_resolver -lkelvaro_common -lpsl -lstdc++"
