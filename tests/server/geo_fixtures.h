#pragma once
// Small hand-made OpenStreetMap files with known answers, for the package
// builder and the geographic service.
#include <string>

namespace hesha::test::geo {

// 测试市 (测试省): twelve road nodes on a grid 0.01 degrees apart. From A
// (121.00, 31.00) to D (121.03, 31.00): 南路 is the shortest (2.9 km) but slow
// (20 km/h); 北路 (one-way eastbound) with 西路 and 东路 is the fastest way
// without tolls; the toll expressway 环城高速 is the fastest of all.
// 公园步道 is a footpath from F (121.01, 31.01) to C (121.02, 31.00).
// Districts 西区 (west of 121.015) and 东区; places along the roads.
inline const std::string kRoadsOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="31.00" lon="121.00"/>
  <node id="2" lat="31.00" lon="121.01"/>
  <node id="3" lat="31.00" lon="121.02"/>
  <node id="4" lat="31.00" lon="121.03"/>
  <node id="5" lat="31.01" lon="121.00"/>
  <node id="6" lat="31.01" lon="121.01"/>
  <node id="7" lat="31.01" lon="121.02"/>
  <node id="8" lat="31.01" lon="121.03"/>
  <node id="9" lat="30.99" lon="121.00"/>
  <node id="10" lat="30.99" lon="121.015"/>
  <node id="11" lat="30.99" lon="121.03"/>
  <node id="12" lat="31.005" lon="121.015"/>
  <node id="201" lat="30.95" lon="120.95"/>
  <node id="202" lat="30.95" lon="121.10"/>
  <node id="203" lat="31.05" lon="121.10"/>
  <node id="204" lat="31.05" lon="120.95"/>
  <node id="211" lat="30.95" lon="121.015"/>
  <node id="212" lat="31.05" lon="121.015"/>
  <node id="301" lat="31.0003" lon="121.005"><tag k="amenity" v="fuel"/><tag k="name" v="南路加油站"/><tag k="addr:full" v="测试市南路1号"/><tag k="phone" v="021-1111;021-2222"/></node>
  <node id="302" lat="31.0003" lon="121.025"><tag k="amenity" v="bank"/><tag k="name" v="工商银行南路支行"/><tag k="addr:street" v="南路"/><tag k="addr:housenumber" v="20"/></node>
  <node id="303" lat="31.0103" lon="121.02"><tag k="railway" v="station"/><tag k="name" v="北站"/></node>
  <node id="304" lat="31.006" lon="121.015"><tag k="amenity" v="parking"/><tag k="name" v="公园停车场"/></node>
  <node id="305" lat="31.005" lon="121.0303"><tag k="amenity" v="fuel"/><tag k="name" v="东路加油站"/></node>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><tag k="highway" v="residential"/><tag k="name" v="南路"/><tag k="maxspeed" v="20"/></way>
  <way id="102"><nd ref="5"/><nd ref="6"/><nd ref="7"/><nd ref="8"/><tag k="highway" v="primary"/><tag k="name" v="北路"/><tag k="maxspeed" v="60"/><tag k="oneway" v="yes"/></way>
  <way id="103"><nd ref="1"/><nd ref="5"/><tag k="highway" v="tertiary"/><tag k="name" v="西路"/><tag k="maxspeed" v="60"/></way>
  <way id="104"><nd ref="4"/><nd ref="8"/><tag k="highway" v="tertiary"/><tag k="name" v="东路"/><tag k="maxspeed" v="60"/></way>
  <way id="105"><nd ref="1"/><nd ref="9"/><nd ref="10"/><nd ref="11"/><nd ref="4"/><tag k="highway" v="motorway"/><tag k="name" v="环城高速"/><tag k="toll" v="yes"/><tag k="oneway" v="no"/><tag k="maxspeed" v="100"/></way>
  <way id="106"><nd ref="6"/><nd ref="12"/><nd ref="3"/><tag k="highway" v="footway"/><tag k="name" v="公园步道"/></way>
  <way id="110"><nd ref="201"/><nd ref="202"/><nd ref="203"/><nd ref="204"/><nd ref="201"/></way>
  <way id="111"><nd ref="201"/><nd ref="211"/><nd ref="212"/><nd ref="204"/><nd ref="201"/></way>
  <way id="112"><nd ref="211"/><nd ref="202"/><nd ref="203"/><nd ref="212"/><nd ref="211"/></way>
  <relation id="401"><member type="way" ref="110" role="outer"/><tag k="type" v="boundary"/><tag k="boundary" v="administrative"/><tag k="admin_level" v="4"/><tag k="name" v="测试省"/></relation>
  <relation id="402"><member type="way" ref="110" role="outer"/><tag k="type" v="boundary"/><tag k="boundary" v="administrative"/><tag k="admin_level" v="5"/><tag k="name" v="测试市"/></relation>
  <relation id="403"><member type="way" ref="111" role="outer"/><tag k="type" v="boundary"/><tag k="boundary" v="administrative"/><tag k="admin_level" v="6"/><tag k="name" v="西区"/></relation>
  <relation id="404"><member type="way" ref="112" role="outer"/><tag k="type" v="boundary"/><tag k="boundary" v="administrative"/><tag k="admin_level" v="6"/><tag k="name" v="东区"/></relation>
  <relation id="405"><member type="way" ref="111" role="outer"/><tag k="type" v="boundary"/><tag k="boundary" v="administrative"/><tag k="admin_level" v="8"/><tag k="name" v="南苑街道"/></relation>
</osm>
)osm";

// 换乘市 (测试省): 主路 east-west (stops 西站 … 东站 every 0.01 degrees) and
// 支路 north from 中心站 (122.03, 31.00) to 北四站 (122.03, 31.01), 北二站
// halfway, and on to 北六站 (122.03, 31.02).
//   1路 西站→东站 (and back), every 4 minutes
//   2路 西站→中心站→北四站, every 30 minutes: no change, slow
//   3路 中心站→北二站, every 4 minutes: with 1路 the quickest, then a walk
//   4路 中心站→北四站, every 20 minutes: with 1路 no final walk
//   5路 西北站 (50 m north of 西站)→中心站→北二站→北四站→北六站, every 90
//       minutes: no change and no walk, but far slower than changing
//   6路 中心站→北二站→北四站→北六站, every 20 minutes
inline const std::string kTransitOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="31.00" lon="122.000"><tag k="public_transport" v="stop_position"/><tag k="bus" v="yes"/><tag k="name" v="西站"/></node>
  <node id="2" lat="31.00" lon="122.005"/>
  <node id="3" lat="31.00" lon="122.010"><tag k="public_transport" v="stop_position"/><tag k="name" v="二站"/></node>
  <node id="4" lat="31.00" lon="122.015"/>
  <node id="5" lat="31.00" lon="122.020"><tag k="public_transport" v="stop_position"/><tag k="name" v="四站"/></node>
  <node id="6" lat="31.00" lon="122.025"/>
  <node id="7" lat="31.00" lon="122.030"><tag k="public_transport" v="stop_position"/><tag k="name" v="中心站"/></node>
  <node id="8" lat="31.00" lon="122.035"/>
  <node id="9" lat="31.00" lon="122.040"><tag k="public_transport" v="stop_position"/><tag k="name" v="八站"/></node>
  <node id="10" lat="31.00" lon="122.045"/>
  <node id="11" lat="31.00" lon="122.050"><tag k="public_transport" v="stop_position"/><tag k="name" v="东站"/></node>
  <node id="12" lat="31.0025" lon="122.03"/>
  <node id="13" lat="31.005" lon="122.03"><tag k="public_transport" v="stop_position"/><tag k="name" v="北二站"/></node>
  <node id="14" lat="31.0075" lon="122.03"/>
  <node id="15" lat="31.010" lon="122.03"><tag k="public_transport" v="stop_position"/><tag k="name" v="北四站"/></node>
  <node id="16" lat="31.0004" lon="122.012"><tag k="amenity" v="fuel"/><tag k="name" v="换乘加油站"/></node>
  <node id="17" lat="31.015" lon="122.03"/>
  <node id="18" lat="31.020" lon="122.03"><tag k="public_transport" v="stop_position"/><tag k="name" v="北六站"/></node>
  <node id="19" lat="31.0005" lon="122.000"><tag k="public_transport" v="stop_position"/><tag k="name" v="西北站"/></node>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="5"/><nd ref="6"/><nd ref="7"/><nd ref="8"/><nd ref="9"/><nd ref="10"/><nd ref="11"/><tag k="highway" v="primary"/><tag k="name" v="主路"/></way>
  <way id="102"><nd ref="7"/><nd ref="12"/><nd ref="13"/><nd ref="14"/><nd ref="15"/><nd ref="17"/><nd ref="18"/><tag k="highway" v="secondary"/><tag k="name" v="支路"/></way>
  <relation id="201"><member type="node" ref="1" role="stop"/><member type="node" ref="3" role="stop"/><member type="node" ref="5" role="stop"/><member type="node" ref="7" role="stop"/><member type="node" ref="9" role="stop"/><member type="node" ref="11" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="1路"/><tag k="name" v="1路(西站--东站)"/><tag k="interval" v="4"/></relation>
  <relation id="202"><member type="node" ref="11" role="stop"/><member type="node" ref="9" role="stop"/><member type="node" ref="7" role="stop"/><member type="node" ref="5" role="stop"/><member type="node" ref="3" role="stop"/><member type="node" ref="1" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="1路"/><tag k="name" v="1路(东站--西站)"/><tag k="interval" v="4"/></relation>
  <relation id="203"><member type="node" ref="1" role="stop"/><member type="node" ref="3" role="stop"/><member type="node" ref="5" role="stop"/><member type="node" ref="7" role="stop"/><member type="node" ref="13" role="stop"/><member type="node" ref="15" role="stop"/><member type="way" ref="101" role=""/><member type="way" ref="102" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="2路"/><tag k="name" v="2路(西站--北四站)"/><tag k="interval" v="30"/></relation>
  <relation id="204"><member type="node" ref="7" role="stop"/><member type="node" ref="13" role="stop"/><member type="way" ref="102" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="3路"/><tag k="interval" v="4"/></relation>
  <relation id="205"><member type="node" ref="7" role="stop"/><member type="node" ref="13" role="stop"/><member type="node" ref="15" role="stop"/><member type="way" ref="102" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="4路"/><tag k="interval" v="20"/><tag k="opening_hours" v="06:30-21:00"/></relation>
  <relation id="206"><member type="node" ref="19" role="stop"/><member type="node" ref="7" role="stop"/><member type="node" ref="13" role="stop"/><member type="node" ref="15" role="stop"/><member type="node" ref="18" role="stop"/><member type="way" ref="101" role=""/><member type="way" ref="102" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="5路"/><tag k="interval" v="90"/></relation>
  <relation id="207"><member type="node" ref="7" role="stop"/><member type="node" ref="13" role="stop"/><member type="node" ref="15" role="stop"/><member type="node" ref="18" role="stop"/><member type="way" ref="102" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="6路"/><tag k="interval" v="20"/></relation>
</osm>
)osm";

// Shaped as real exports are: bounds, metadata on every object, big ids,
// objects sorted by type and id, a multipolygon park whose outer ring is two
// unclosed ways and which has a hole, a bus route with stop positions on the
// road and platforms beside it (stop, platform, stop, platform, then ways),
// and a way whose node lies outside the export.
inline const std::string kRealStyleOsm = R"osm(<?xml version='1.0' encoding='UTF-8'?>
<osm version="0.6" generator="osmium/1.15.0">
  <bounds minlat="30.5000000" minlon="119.5000000" maxlat="30.5200000" maxlon="119.5300000"/>
  <node id="2147483701" version="3" timestamp="2021-05-01T08:00:00Z" uid="1234" user="mapper" changeset="90000001" lat="30.5050000" lon="119.5050000"/>
  <node id="2147483702" version="2" timestamp="2021-05-01T08:00:00Z" uid="1234" user="mapper" changeset="90000001" lat="30.5050000" lon="119.5150000">
    <tag k="bus" v="yes"/>
    <tag k="name" v="人民广场"/>
    <tag k="public_transport" v="stop_position"/>
  </node>
  <node id="2147483703" version="1" timestamp="2021-05-01T08:00:00Z" uid="1234" user="mapper" changeset="90000001" lat="30.5050000" lon="119.5250000">
    <tag k="bus" v="yes"/>
    <tag k="name" v="火车东站"/>
    <tag k="public_transport" v="stop_position"/>
  </node>
  <node id="2147483704" version="1" timestamp="2021-05-01T08:00:00Z" uid="1234" user="mapper" changeset="90000001" lat="30.5052000" lon="119.5150000">
    <tag k="highway" v="bus_stop"/>
    <tag k="name" v="人民广场"/>
    <tag k="public_transport" v="platform"/>
  </node>
  <node id="2147483705" version="1" timestamp="2021-05-01T08:00:00Z" uid="1234" user="mapper" changeset="90000001" lat="30.5052000" lon="119.5250000">
    <tag k="highway" v="bus_stop"/>
    <tag k="name" v="火车东站"/>
    <tag k="public_transport" v="platform"/>
  </node>
  <node id="2147483706" version="1" timestamp="2021-05-01T08:00:00Z" uid="55" user="other" changeset="90000002" lat="30.5100000" lon="119.5100000"/>
  <node id="2147483707" version="1" timestamp="2021-05-01T08:00:00Z" uid="55" user="other" changeset="90000002" lat="30.5100000" lon="119.5200000"/>
  <node id="2147483708" version="1" timestamp="2021-05-01T08:00:00Z" uid="55" user="other" changeset="90000002" lat="30.5180000" lon="119.5200000"/>
  <node id="2147483709" version="1" timestamp="2021-05-01T08:00:00Z" uid="55" user="other" changeset="90000002" lat="30.5180000" lon="119.5100000"/>
  <node id="2147483710" version="1" timestamp="2021-05-01T08:00:00Z" uid="55" user="other" changeset="90000002" lat="30.5130000" lon="119.5130000"/>
  <node id="2147483711" version="1" timestamp="2021-05-01T08:00:00Z" uid="55" user="other" changeset="90000002" lat="30.5130000" lon="119.5170000"/>
  <node id="2147483712" version="1" timestamp="2021-05-01T08:00:00Z" uid="55" user="other" changeset="90000002" lat="30.5150000" lon="119.5170000"/>
  <node id="2147483713" version="1" timestamp="2021-05-01T08:00:00Z" uid="55" user="other" changeset="90000002" lat="30.5150000" lon="119.5130000"/>
  <node id="2147483714" version="4" timestamp="2022-01-02T03:04:05Z" uid="77" user="shop" changeset="90000003" lat="30.5060000" lon="119.5200000">
    <tag k="addr:city" v="样例市"/>
    <tag k="addr:housenumber" v="8"/>
    <tag k="addr:street" v="解放路"/>
    <tag k="amenity" v="pharmacy"/>
    <tag k="name" v="老百姓大药房"/>
    <tag k="name:en" v="Laobaixing Pharmacy"/>
    <tag k="opening_hours" v="08:00-22:00"/>
  </node>
  <way id="30000001" version="7" timestamp="2021-06-01T08:00:00Z" uid="1234" user="mapper" changeset="90000004">
    <nd ref="2147483701"/>
    <nd ref="2147483702"/>
    <nd ref="2147483703"/>
    <nd ref="2147483799"/>
    <tag k="highway" v="secondary"/>
    <tag k="lanes" v="4"/>
    <tag k="name" v="解放路"/>
    <tag k="name:en" v="Jiefang Road"/>
  </way>
  <way id="30000002" version="1" timestamp="2021-06-01T08:00:00Z" uid="55" user="other" changeset="90000002">
    <nd ref="2147483706"/>
    <nd ref="2147483707"/>
    <nd ref="2147483708"/>
  </way>
  <way id="30000003" version="1" timestamp="2021-06-01T08:00:00Z" uid="55" user="other" changeset="90000002">
    <nd ref="2147483708"/>
    <nd ref="2147483709"/>
    <nd ref="2147483706"/>
  </way>
  <way id="30000004" version="1" timestamp="2021-06-01T08:00:00Z" uid="55" user="other" changeset="90000002">
    <nd ref="2147483710"/>
    <nd ref="2147483711"/>
    <nd ref="2147483712"/>
    <nd ref="2147483713"/>
    <nd ref="2147483710"/>
  </way>
  <way id="30000005" version="2" timestamp="2021-06-01T08:00:00Z" uid="1234" user="mapper" changeset="90000004">
    <nd ref="2147483703"/>
    <nd ref="2147483707"/>
    <tag k="highway" v="residential"/>
    <tag k="name" v="站前路"/>
    <tag k="oneway" v="-1"/>
  </way>
  <relation id="9000001" version="5" timestamp="2022-01-01T00:00:00Z" uid="1234" user="mapper" changeset="90000005">
    <member type="way" ref="30000002" role="outer"/>
    <member type="way" ref="30000004" role="inner"/>
    <member type="way" ref="30000003" role="outer"/>
    <tag k="leisure" v="park"/>
    <tag k="name" v="人民公园"/>
    <tag k="type" v="multipolygon"/>
  </relation>
  <relation id="9000002" version="12" timestamp="2022-01-01T00:00:00Z" uid="1234" user="mapper" changeset="90000006">
    <member type="node" ref="2147483702" role="stop"/>
    <member type="node" ref="2147483704" role="platform"/>
    <member type="node" ref="2147483703" role="stop_exit_only"/>
    <member type="node" ref="2147483705" role="platform_exit_only"/>
    <member type="way" ref="30000001" role=""/>
    <tag k="from" v="人民广场"/>
    <tag k="name" v="公交K7路: 人民广场 =&gt; 火车东站"/>
    <tag k="network" v="样例公交"/>
    <tag k="public_transport:version" v="2"/>
    <tag k="ref" v="K7"/>
    <tag k="route" v="bus"/>
    <tag k="to" v="火车东站"/>
    <tag k="type" v="route"/>
  </relation>
</osm>
)osm";

// 吸附市: a block of four streets (南大街, 北大街, 西大街, 东大街) around
// (123.000–123.010, 32.000–32.005), nodes at the corners only, and inside it
// a short service lane (死胡同) that joins nothing, 60 m from the middle of
// the block's south half.
inline const std::string kSnapOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="32.000" lon="123.000"/>
  <node id="2" lat="32.000" lon="123.010"/>
  <node id="3" lat="32.005" lon="123.000"/>
  <node id="4" lat="32.005" lon="123.010"/>
  <node id="5" lat="32.0013" lon="123.0045"/>
  <node id="6" lat="32.0013" lon="123.0055"/>
  <way id="101"><nd ref="1"/><nd ref="2"/><tag k="highway" v="residential"/><tag k="name" v="南大街"/></way>
  <way id="102"><nd ref="3"/><nd ref="4"/><tag k="highway" v="residential"/><tag k="name" v="北大街"/></way>
  <way id="103"><nd ref="1"/><nd ref="3"/><tag k="highway" v="residential"/><tag k="name" v="西大街"/></way>
  <way id="104"><nd ref="2"/><nd ref="4"/><tag k="highway" v="residential"/><tag k="name" v="东大街"/></way>
  <way id="105"><nd ref="5"/><nd ref="6"/><tag k="highway" v="service"/><tag k="name" v="死胡同"/></way>
</osm>
)osm";

// Villeneuve (Canton de Vaud), a city written in Latin script: Rue Haute
// from (6.000, 46.000) to (6.004, 46.000) with places beside it (accents,
// capitals, house numbers, one name in kana), and short ways whose access
// tags disagree.
inline const std::string kLatinOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="46.000" lon="6.000"/>
  <node id="2" lat="46.000" lon="6.002"/>
  <node id="3" lat="46.000" lon="6.004"/>
  <node id="4" lat="46.001" lon="6.000"/>
  <node id="5" lat="46.001" lon="6.002"/>
  <node id="6" lat="46.001" lon="6.004"/>
  <node id="7" lat="45.999" lon="6.000"/>
  <node id="8" lat="45.999" lon="6.002"/>
  <node id="9" lat="45.999" lon="6.004"/>
  <node id="11" lat="46.0003" lon="6.0010"><tag k="tourism" v="hotel"/><tag k="name" v="Hôtel du Lac"/><tag k="addr:city" v="Villeneuve"/><tag k="addr:street" v="Rue Haute"/><tag k="addr:housenumber" v="12"/></node>
  <node id="12" lat="46.0003" lon="6.0030"><tag k="amenity" v="restaurant"/><tag k="name" v="Café Zoé"/><tag k="addr:street" v="Rue Haute"/><tag k="addr:housenumber" v="3b"/></node>
  <node id="13" lat="45.9997" lon="6.0020"><tag k="shop" v="bakery"/><tag k="name" v="BOULANGERIE MARTIN"/></node>
  <node id="14" lat="45.9997" lon="6.0030"><tag k="amenity" v="restaurant"/><tag k="name" v="ガスト"/></node>
  <node id="101" lat="45.99" lon="5.99"/>
  <node id="102" lat="45.99" lon="6.01"/>
  <node id="103" lat="46.01" lon="6.01"/>
  <node id="104" lat="46.01" lon="5.99"/>
  <way id="21"><nd ref="1"/><nd ref="2"/><nd ref="3"/><tag k="highway" v="residential"/><tag k="name" v="Rue Haute"/></way>
  <way id="22"><nd ref="4"/><nd ref="5"/><tag k="highway" v="service"/><tag k="name" v="Chemin Privé"/><tag k="access" v="private"/><tag k="foot" v="yes"/></way>
  <way id="23"><nd ref="5"/><nd ref="6"/><tag k="highway" v="residential"/><tag k="name" v="Allée du Parc"/><tag k="access" v="private"/><tag k="motor_vehicle" v="permissive"/></way>
  <way id="24"><nd ref="7"/><nd ref="8"/><tag k="highway" v="residential"/><tag k="name" v="Voie Fermée"/><tag k="access" v="no"/></way>
  <way id="25"><nd ref="8"/><nd ref="9"/><tag k="highway" v="footway"/><tag k="name" v="Sentier"/><tag k="access" v="no"/><tag k="foot" v="designated"/></way>
  <way id="26"><nd ref="4"/><nd ref="7"/><tag k="highway" v="residential"/><tag k="name" v="Rue Basse"/><tag k="motor_vehicle" v="no"/></way>
  <way id="27"><nd ref="6"/><nd ref="9"/><tag k="highway" v="residential"/><tag k="name" v="Rue Longue"/><tag k="access" v="private"/></way>
  <way id="110"><nd ref="101"/><nd ref="102"/><nd ref="103"/><nd ref="104"/><nd ref="101"/></way>
  <relation id="201"><member type="way" ref="110" role="outer"/><tag k="type" v="boundary"/><tag k="boundary" v="administrative"/><tag k="admin_level" v="4"/><tag k="name" v="Canton de Vaud"/></relation>
  <relation id="202"><member type="way" ref="110" role="outer"/><tag k="type" v="boundary"/><tag k="boundary" v="administrative"/><tag k="admin_level" v="5"/><tag k="name" v="Villeneuve"/></relation>
  <relation id="203"><member type="way" ref="110" role="outer"/><tag k="type" v="boundary"/><tag k="boundary" v="administrative"/><tag k="admin_level" v="6"/><tag k="name" v="Centre"/></relation>
</osm>
)osm";

// 六站市: one street, 长街, with six stops 一站 … 六站 about 950 m apart, each
// with its stop position on the street and its platform 20 m north of it
// (五站's platform is a way). Five lines list the same six stops in each form
// route relations use: 1路 by position only, 2路 by platform only, 3路 by
// both (三站's platform before its position), 4路 mixed, 5路 with empty roles.
inline const std::string kStopFormsOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="32.00" lon="123.000"><tag k="public_transport" v="stop_position"/><tag k="bus" v="yes"/><tag k="name" v="一站"/></node>
  <node id="2" lat="32.00" lon="123.010"><tag k="public_transport" v="stop_position"/><tag k="bus" v="yes"/><tag k="name" v="二站"/></node>
  <node id="3" lat="32.00" lon="123.020"><tag k="public_transport" v="stop_position"/><tag k="bus" v="yes"/><tag k="name" v="三站"/></node>
  <node id="4" lat="32.00" lon="123.030"><tag k="public_transport" v="stop_position"/><tag k="bus" v="yes"/><tag k="name" v="四站"/></node>
  <node id="5" lat="32.00" lon="123.040"><tag k="public_transport" v="stop_position"/><tag k="bus" v="yes"/><tag k="name" v="五站"/></node>
  <node id="6" lat="32.00" lon="123.050"><tag k="public_transport" v="stop_position"/><tag k="bus" v="yes"/><tag k="name" v="六站"/></node>
  <node id="11" lat="32.00018" lon="123.000"><tag k="highway" v="bus_stop"/><tag k="public_transport" v="platform"/><tag k="name" v="一站"/></node>
  <node id="12" lat="32.00018" lon="123.010"><tag k="highway" v="bus_stop"/><tag k="public_transport" v="platform"/><tag k="name" v="二站"/></node>
  <node id="13" lat="32.00018" lon="123.020"><tag k="highway" v="bus_stop"/><tag k="public_transport" v="platform"/><tag k="name" v="三站"/></node>
  <node id="14" lat="32.00018" lon="123.030"><tag k="highway" v="bus_stop"/><tag k="public_transport" v="platform"/><tag k="name" v="四站"/></node>
  <node id="16" lat="32.00018" lon="123.050"><tag k="highway" v="bus_stop"/><tag k="public_transport" v="platform"/><tag k="name" v="六站"/></node>
  <node id="21" lat="32.00015" lon="123.0399"/>
  <node id="22" lat="32.00015" lon="123.0401"/>
  <node id="23" lat="32.00025" lon="123.0401"/>
  <node id="24" lat="32.00025" lon="123.0399"/>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="5"/><nd ref="6"/><tag k="highway" v="secondary"/><tag k="name" v="长街"/></way>
  <way id="102"><nd ref="21"/><nd ref="22"/><nd ref="23"/><nd ref="24"/><nd ref="21"/><tag k="public_transport" v="platform"/><tag k="highway" v="platform"/><tag k="name" v="五站"/></way>
  <relation id="501"><member type="node" ref="1" role="stop_entry_only"/><member type="node" ref="2" role="stop"/><member type="node" ref="3" role="stop"/><member type="node" ref="4" role="stop"/><member type="node" ref="5" role="stop"/><member type="node" ref="6" role="stop_exit_only"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="1"/></relation>
  <relation id="502"><member type="node" ref="11" role="platform_entry_only"/><member type="node" ref="12" role="platform"/><member type="node" ref="13" role="platform"/><member type="node" ref="14" role="platform"/><member type="way" ref="102" role="platform"/><member type="node" ref="16" role="platform_exit_only"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="2"/></relation>
  <relation id="503"><member type="node" ref="1" role="stop_entry_only"/><member type="node" ref="11" role="platform_entry_only"/><member type="node" ref="2" role="stop"/><member type="node" ref="12" role="platform"/><member type="node" ref="13" role="platform"/><member type="node" ref="3" role="stop"/><member type="node" ref="4" role="stop"/><member type="node" ref="14" role="platform"/><member type="node" ref="5" role="stop"/><member type="way" ref="102" role="platform"/><member type="node" ref="6" role="stop_exit_only"/><member type="node" ref="16" role="platform_exit_only"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="3"/></relation>
  <relation id="504"><member type="node" ref="1" role="stop_entry_only"/><member type="node" ref="2" role="stop"/><member type="node" ref="13" role="platform"/><member type="node" ref="4" role="stop"/><member type="node" ref="14" role="platform"/><member type="way" ref="102" role="platform"/><member type="node" ref="6" role="stop_exit_only"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="4"/></relation>
  <relation id="505"><member type="node" ref="1" role=""/><member type="node" ref="11" role=""/><member type="node" ref="12" role=""/><member type="node" ref="3" role=""/><member type="node" ref="4" role=""/><member type="node" ref="14" role=""/><member type="way" ref="102" role=""/><member type="node" ref="6" role=""/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="5"/></relation>
</osm>
)osm";

// 回程市: 大街 runs east from 西站 (124.000, 33.00) by 二站, 三站 and 四站,
// 0.01 degrees apart, and 北街 north from 三站 to 北站 (124.02, 33.02).
// 1路 starts at an untagged node on 大街 (its platform 西站 20 m north,
// both without roles) and ends at 东客运站, a bus-station node without a
// role 1 km past 四站. 2路 runs 二站, 三站, up 北街 to 北站 and back to
// 三站, then on to 四站.
inline const std::string kCallsOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="33.00" lon="124.000"/>
  <node id="2" lat="33.00" lon="124.010"><tag k="public_transport" v="stop_position"/><tag k="name" v="二站"/></node>
  <node id="3" lat="33.00" lon="124.020"><tag k="public_transport" v="stop_position"/><tag k="name" v="三站"/></node>
  <node id="4" lat="33.00" lon="124.030"><tag k="public_transport" v="stop_position"/><tag k="name" v="四站"/></node>
  <node id="5" lat="33.00" lon="124.040"/>
  <node id="11" lat="33.00018" lon="124.000"><tag k="highway" v="bus_stop"/><tag k="public_transport" v="platform"/><tag k="name" v="西站"/></node>
  <node id="20" lat="33.0003" lon="124.0405"><tag k="amenity" v="bus_station"/><tag k="name" v="东客运站"/></node>
  <node id="30" lat="33.01" lon="124.020"/>
  <node id="31" lat="33.02" lon="124.020"><tag k="public_transport" v="stop_position"/><tag k="name" v="北站"/></node>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="5"/><tag k="highway" v="secondary"/><tag k="name" v="大街"/></way>
  <way id="102"><nd ref="3"/><nd ref="30"/><nd ref="31"/><tag k="highway" v="secondary"/><tag k="name" v="北街"/></way>
  <relation id="601"><member type="node" ref="1" role=""/><member type="node" ref="11" role=""/><member type="node" ref="2" role="stop"/><member type="node" ref="3" role="stop"/><member type="node" ref="4" role="stop"/><member type="node" ref="20" role=""/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="1"/></relation>
  <relation id="602"><member type="node" ref="2" role="stop"/><member type="node" ref="3" role="stop"/><member type="node" ref="31" role="stop"/><member type="node" ref="3" role="stop"/><member type="node" ref="4" role="stop"/><member type="way" ref="101" role=""/><member type="way" ref="102" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="2"/></relation>
</osm>
)osm";

// 无名站市: 东西街 runs east along 36.000 from 127.000 to 127.040; every
// stop of 1路 and 3路 on it is an untagged node. 1路 (from 起点站, to 西湖站)
// calls at 127.000, 127.010, 127.020 and 127.030; its way back lists the
// platform 二号站 30 m north of 127.010. 一号公交总站, a bus-station node,
// stands 70 m north of 1路's first stop, and 远处客运站 300 m north of its
// last. 2路 runs from 别线站, 27 m east of 1路's third stop, to an untagged
// node 1.1 km north of the street. 3路 starts at 127.040 beside 三号枢纽站, a
// bus station drawn as an area, and ends at 1路's last stop.
inline const std::string kNamelessStopsOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="36.000" lon="127.000"/>
  <node id="2" lat="36.000" lon="127.010"/>
  <node id="3" lat="36.000" lon="127.020"/>
  <node id="4" lat="36.000" lon="127.030"/>
  <node id="5" lat="36.010" lon="127.0203"/>
  <node id="6" lat="36.000" lon="127.040"/>
  <node id="51" lat="36.00063" lon="127.000"><tag k="amenity" v="bus_station"/><tag k="name" v="一号公交总站"/></node>
  <node id="52" lat="36.0027" lon="127.030"><tag k="amenity" v="bus_station"/><tag k="name" v="远处客运站"/></node>
  <node id="62" lat="36.00027" lon="127.010"><tag k="highway" v="bus_stop"/><tag k="public_transport" v="platform"/><tag k="name" v="二号站"/></node>
  <node id="73" lat="36.000" lon="127.0203"><tag k="public_transport" v="stop_position"/><tag k="name" v="别线站"/></node>
  <node id="81" lat="36.0003" lon="127.0397"/>
  <node id="82" lat="36.0003" lon="127.0403"/>
  <node id="83" lat="36.0007" lon="127.0403"/>
  <node id="84" lat="36.0007" lon="127.0397"/>
  <way id="801"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="73"/><nd ref="4"/><nd ref="6"/><tag k="highway" v="secondary"/><tag k="name" v="东西街"/></way>
  <way id="802"><nd ref="81"/><nd ref="82"/><nd ref="83"/><nd ref="84"/><nd ref="81"/><tag k="amenity" v="bus_station"/><tag k="name" v="三号枢纽站"/></way>
  <relation id="701"><member type="node" ref="1" role="stop"/><member type="node" ref="2" role="stop"/><member type="node" ref="3" role="stop"/><member type="node" ref="4" role="stop"/><member type="way" ref="801" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="1"/><tag k="from" v="起点站"/><tag k="to" v="西湖站"/></relation>
  <relation id="702"><member type="node" ref="4" role="stop"/><member type="node" ref="62" role="platform"/><member type="node" ref="1" role="stop"/><member type="way" ref="801" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="1"/><tag k="from" v="西湖站"/><tag k="to" v="起点站"/></relation>
  <relation id="703"><member type="node" ref="73" role="stop"/><member type="node" ref="5" role="stop"/><member type="way" ref="801" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="2"/></relation>
  <relation id="704"><member type="node" ref="6" role="stop"/><member type="node" ref="4" role="stop"/><member type="way" ref="801" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="3"/></relation>
</osm>
)osm";

// 隧道市: the road tunnel 隧道 runs east under (125.000–125.030, 34.000);
// 地面街 runs above it 89 m north from 125.000 to 125.020, joined to it by
// 西街 and 东街. Apart from them, short ways of every form a way below
// ground or under a roof takes, and some that stay on the surface.
inline const std::string kSurfaceOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="34.000" lon="125.000"/>
  <node id="3" lat="34.000" lon="125.020"/>
  <node id="4" lat="34.000" lon="125.030"/>
  <node id="5" lat="34.0008" lon="125.000"/>
  <node id="6" lat="34.0008" lon="125.020"/>
  <node id="21" lat="34.010" lon="125.000"/>
  <node id="22" lat="34.010" lon="125.001"/>
  <way id="101"><nd ref="1"/><nd ref="3"/><nd ref="4"/><tag k="highway" v="primary"/><tag k="name" v="隧道"/><tag k="tunnel" v="yes"/><tag k="layer" v="-1"/></way>
  <way id="102"><nd ref="5"/><nd ref="6"/><tag k="highway" v="residential"/><tag k="name" v="地面街"/></way>
  <way id="103"><nd ref="1"/><nd ref="5"/><tag k="highway" v="residential"/><tag k="name" v="西街"/></way>
  <way id="104"><nd ref="3"/><nd ref="6"/><tag k="highway" v="residential"/><tag k="name" v="东街"/></way>
  <way id="111"><nd ref="21"/><nd ref="22"/><tag k="highway" v="footway"/><tag k="name" v="商场通道"/><tag k="indoor" v="yes"/><tag k="level" v="-1"/></way>
  <way id="112"><nd ref="21"/><nd ref="22"/><tag k="highway" v="footway"/><tag k="name" v="地铁通道"/><tag k="location" v="underground"/></way>
  <way id="113"><nd ref="21"/><nd ref="22"/><tag k="highway" v="footway"/><tag k="name" v="廊道"/><tag k="covered" v="yes"/></way>
  <way id="114"><nd ref="21"/><nd ref="22"/><tag k="highway" v="residential"/><tag k="name" v="下沉路"/><tag k="layer" v="-1"/></way>
  <way id="115"><nd ref="21"/><nd ref="22"/><tag k="highway" v="footway"/><tag k="name" v="过街通道"/><tag k="tunnel" v="building_passage"/></way>
  <way id="121"><nd ref="21"/><nd ref="22"/><tag k="highway" v="footway"/><tag k="name" v="坡道"/><tag k="level" v="-1;0"/></way>
  <way id="122"><nd ref="21"/><nd ref="22"/><tag k="highway" v="residential"/><tag k="name" v="高架桥"/><tag k="bridge" v="yes"/><tag k="layer" v="1"/></way>
  <way id="123"><nd ref="21"/><nd ref="22"/><tag k="highway" v="residential"/><tag k="name" v="明路"/><tag k="tunnel" v="no"/><tag k="covered" v="no"/></way>
</osm>
)osm";

// 时刻市: three streets 5.5 km apart, joined at their west ends by 西路
// (124.995), each where a rule of plans shows.
// 长街 (34.000): 甲站 (125.010) and 乙站 (125.050); 北巷 runs 434 m north
// from 长街 at 125.003, a 15-minute walk from its end to 甲站. Four lines
// ride 甲站 to 乙站 every 10 minutes: 夜1路 06:00-23:00, 早1路, 早2路 and 早3路
// from 05:00, 05:20 and 05:40 to 22:00. No line rides west.
// 南街 (34.050): 西口 (125.000), two stops named 中站 (125.020 and 125.0216,
// 148 m apart) and 东口 (125.050). 7路 rides 西口 to the first 中站 and,
// under the same ref, the second 中站 to 东口, every 4 minutes; 9路 rides
// between the two 中站 every minute; 8路 rides 西口 to 东口 every 30 minutes.
// 北街 (34.100): two stops named 丙站 (125.010 and 125.0108, 74 m apart)
// and 丁站 (125.035). 3路 rides between the two 丙站 every 10 minutes, 4路
// from the second 丙站 to 丁站 every 5 minutes.
inline const std::string kPlanRulesOsm = R"osm(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="34.000" lon="124.995"/>
  <node id="2" lat="34.000" lon="125.003"/>
  <node id="3" lat="34.000" lon="125.010"><tag k="public_transport" v="stop_position"/><tag k="name" v="甲站"/></node>
  <node id="4" lat="34.000" lon="125.030"/>
  <node id="5" lat="34.000" lon="125.050"><tag k="public_transport" v="stop_position"/><tag k="name" v="乙站"/></node>
  <node id="6" lat="34.000" lon="125.060"/>
  <node id="7" lat="34.0039" lon="125.003"/>
  <node id="11" lat="34.050" lon="124.995"/>
  <node id="12" lat="34.050" lon="125.000"><tag k="public_transport" v="stop_position"/><tag k="name" v="西口"/></node>
  <node id="13" lat="34.050" lon="125.020"><tag k="public_transport" v="stop_position"/><tag k="name" v="中站"/></node>
  <node id="14" lat="34.050" lon="125.0216"><tag k="public_transport" v="stop_position"/><tag k="name" v="中站"/></node>
  <node id="15" lat="34.050" lon="125.050"><tag k="public_transport" v="stop_position"/><tag k="name" v="东口"/></node>
  <node id="21" lat="34.100" lon="124.995"/>
  <node id="22" lat="34.100" lon="125.010"><tag k="public_transport" v="stop_position"/><tag k="name" v="丙站"/></node>
  <node id="23" lat="34.100" lon="125.0108"><tag k="public_transport" v="stop_position"/><tag k="name" v="丙站"/></node>
  <node id="24" lat="34.100" lon="125.035"><tag k="public_transport" v="stop_position"/><tag k="name" v="丁站"/></node>
  <node id="25" lat="34.100" lon="125.040"/>
  <way id="101"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="5"/><nd ref="6"/><tag k="highway" v="secondary"/><tag k="name" v="长街"/></way>
  <way id="102"><nd ref="2"/><nd ref="7"/><tag k="highway" v="residential"/><tag k="name" v="北巷"/></way>
  <way id="111"><nd ref="11"/><nd ref="12"/><nd ref="13"/><nd ref="14"/><nd ref="15"/><tag k="highway" v="secondary"/><tag k="name" v="南街"/></way>
  <way id="121"><nd ref="21"/><nd ref="22"/><nd ref="23"/><nd ref="24"/><nd ref="25"/><tag k="highway" v="secondary"/><tag k="name" v="北街"/></way>
  <way id="131"><nd ref="1"/><nd ref="11"/><nd ref="21"/><tag k="highway" v="residential"/><tag k="name" v="西路"/></way>
  <relation id="201"><member type="node" ref="3" role="stop"/><member type="node" ref="5" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="夜1路"/><tag k="name" v="夜1路(甲站--乙站)"/><tag k="interval" v="10"/><tag k="opening_hours" v="06:00-23:00"/></relation>
  <relation id="202"><member type="node" ref="3" role="stop"/><member type="node" ref="5" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="早1路"/><tag k="name" v="早1路(甲站--乙站)"/><tag k="interval" v="10"/><tag k="opening_hours" v="05:00-22:00"/></relation>
  <relation id="203"><member type="node" ref="3" role="stop"/><member type="node" ref="5" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="早2路"/><tag k="name" v="早2路(甲站--乙站)"/><tag k="interval" v="10"/><tag k="opening_hours" v="05:20-22:00"/></relation>
  <relation id="204"><member type="node" ref="3" role="stop"/><member type="node" ref="5" role="stop"/><member type="way" ref="101" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="早3路"/><tag k="name" v="早3路(甲站--乙站)"/><tag k="interval" v="10"/><tag k="opening_hours" v="05:40-22:00"/></relation>
  <relation id="211"><member type="node" ref="12" role="stop"/><member type="node" ref="13" role="stop"/><member type="way" ref="111" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="7路"/><tag k="name" v="7路(西口--中站)"/><tag k="interval" v="4"/></relation>
  <relation id="212"><member type="node" ref="14" role="stop"/><member type="node" ref="15" role="stop"/><member type="way" ref="111" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="7路"/><tag k="name" v="7路(中站--东口)"/><tag k="interval" v="4"/></relation>
  <relation id="213"><member type="node" ref="13" role="stop"/><member type="node" ref="14" role="stop"/><member type="way" ref="111" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="9路"/><tag k="name" v="9路(中站--中站)"/><tag k="interval" v="1"/></relation>
  <relation id="214"><member type="node" ref="12" role="stop"/><member type="node" ref="15" role="stop"/><member type="way" ref="111" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="8路"/><tag k="name" v="8路(西口--东口)"/><tag k="interval" v="30"/></relation>
  <relation id="221"><member type="node" ref="22" role="stop"/><member type="node" ref="23" role="stop"/><member type="way" ref="121" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="3路"/><tag k="name" v="3路(丙站--丙站)"/><tag k="interval" v="10"/></relation>
  <relation id="222"><member type="node" ref="23" role="stop"/><member type="node" ref="24" role="stop"/><member type="way" ref="121" role=""/><tag k="type" v="route"/><tag k="route" v="bus"/><tag k="ref" v="4路"/><tag k="name" v="4路(丙站--丁站)"/><tag k="interval" v="5"/></relation>
</osm>
)osm";

}  // namespace hesha::test::geo
