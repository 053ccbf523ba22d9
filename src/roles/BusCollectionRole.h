#pragma once
// The home favourites strip ("BusCollectionViewController"), which the
// weather card and the launcher grid make by class name and lay on their own
// views. Header only. Main thread only.

class BusCollectionRole {
 public:
  virtual ~BusCollectionRole() = default;
  // Reloads the favourite bicycle stations and bus stops from the server.
  virtual void askBusCollectionData() = 0;
};
