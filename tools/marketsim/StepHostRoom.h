#pragma once
// The classic order steps on basket.localhost, books-step.localhost and reserve.localhost, from the
// basket form to the completion page (listed at the top of StepHostRoom.cpp).

#include "LoginHostRoom.h"
#include "SimHouse.h"

namespace kiboro::marketsim {

class StepHostRoom {
  public:
    StepHostRoom(SimHouse& house, LoginHostRoom& login) : House_(house), Login_(login) {}

    void Serve(RequestContext& ctx, httplib::Response& res);

  private:
    void AddToBasket(RequestContext& ctx, httplib::Response& res);

    SimHouse& House_;
    LoginHostRoom& Login_;
};

}  // namespace kiboro::marketsim
