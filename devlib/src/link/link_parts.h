#pragma once

namespace kelvane::tavolink {

class BoxCommands;
class CommandRings;
class CommandSender;
class EventQueue;
class LinkConsumer;
class Tables;
class lib_logger;
struct LibraryState;
struct TavoConfig;

// What the box link works with, owned by the library instance: the tables it
// keeps current, the configuration of its boxes, the queues and commands it
// uses, and the consumer of what the boxes send.
struct LinkParts {
  Tables& tables;
  const TavoConfig& config;
  const LibraryState& state;
  lib_logger& logger;
  EventQueue& events;
  CommandRings& rings;
  CommandSender& sender;
  BoxCommands& commands;
  LinkConsumer& consumer;
};

}  // namespace kelvane::tavolink
