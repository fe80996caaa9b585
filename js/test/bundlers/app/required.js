// The app as CommonJS requiring the package: bundlers then wrap the package
// as CommonJS, which a top-level await in it would break.
const twopole = require("twopole");
const { show } = require("./show.js");

show(twopole);
