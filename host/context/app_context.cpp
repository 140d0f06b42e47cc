#include "context/app_context.hpp"

namespace velora {

AppContext build_app_context() {
    return AppContext{AppIdentity{"Velora Player", "1.0.29", "com.velora.player"}};
}

}  // namespace velora
