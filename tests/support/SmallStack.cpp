#include "tests/support/SmallStack.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>

namespace vitrine::testing {

void RunOnSmallStack(const std::function<void()>& body, std::size_t stackBytes) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  const int sized = pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  const int created = sized != 0 ? sized
                                 : pthread_create(
                                       &thread, &attributes,
                                       [](void* run) -> void* {
                                         (*static_cast<const std::function<void()>*>(run))();
                                         return nullptr;
                                       },
                                       const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(created, 0) << std::strerror(created);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

}  // namespace vitrine::testing
