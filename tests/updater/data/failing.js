brv.log("before");
noSuchFunction();
brv.log("never");
