// A unit test outside the folder of its layer.
